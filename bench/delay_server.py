#!/usr/bin/env python3
"""A static HTTP/1.1 server for the scaling benchmark that waits a fixed time before every
response, standing in for a distant server (the kernel here has no netem to delay loopback).

    delay_server.py ROOT PORT [--hosts N] [--delay-ms MS] [--log FILE]

Serves the files under ROOT on 127.0.0.1 up to 127.0.0.N, all on PORT, with kept-alive
connections. Each request waits MS milliseconds (10 by default) before its response is sent;
the requests of different connections wait at the same time, as they would on a real network.
Every response is logged as nginx's benchmark log does it: connection number, request number
on that connection, status, server address, path. Prints "ready" once it listens; ends on
SIGTERM or SIGINT.
"""

import argparse
import asyncio
import itertools
import os
import signal
import sys
import urllib.parse

TYPES = {".html": "text/html", ".jpg": "image/jpeg"}


class Server:
    def __init__(self, root, delay, log):
        self.root = os.path.realpath(root)
        self.delay = delay
        self.log = log
        self.connections = itertools.count(1)

    def resolve(self, target):
        path = urllib.parse.unquote(target.split("?", 1)[0])
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        # Nothing outside the root is served, whatever the path says.
        if full != self.root and not full.startswith(self.root + os.sep):
            return None
        return full if os.path.isfile(full) else None

    async def handle(self, reader, writer):
        number = next(self.connections)
        address = writer.get_extra_info("sockname")[0]
        served = 0
        try:
            while True:
                head = await reader.readuntil(b"\r\n\r\n")
                lines = head.decode("latin-1").split("\r\n")
                parts = lines[0].split(" ")
                if len(parts) != 3:
                    break
                method, target, version = parts
                headers = {}
                for line in lines[1:]:
                    name, _, value = line.partition(":")
                    headers[name.strip().lower()] = value.strip()
                close = (headers.get("connection", "").lower() == "close" or
                         version == "HTTP/1.0" and
                         headers.get("connection", "").lower() != "keep-alive")
                full = self.resolve(target) if method in ("GET", "HEAD") else None
                if full is None:
                    status, body, kind = 404, b"not found\n", "text/plain"
                else:
                    with open(full, "rb") as f:
                        body = f.read()
                    status = 200
                    kind = TYPES.get(os.path.splitext(full)[1], "application/octet-stream")
                await asyncio.sleep(self.delay)
                served += 1
                reply = ("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n%s\r\n" %
                         (status, "OK" if status == 200 else "Not Found", kind, len(body),
                          # Said outright: some clients keep an HTTP/1.1 connection only
                          # when the answer names keep-alive.
                          "Connection: close\r\n" if close else
                          "Connection: keep-alive\r\n")).encode("latin-1")
                writer.write(reply if method == "HEAD" else reply + body)
                await writer.drain()
                self.log.write("%d %d %d %s %s\n" % (number, served, status, address, target))
                self.log.flush()
                if close:
                    break
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            pass
        finally:
            writer.close()


async def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("root")
    ap.add_argument("port", type=int)
    ap.add_argument("--hosts", type=int, default=1)
    ap.add_argument("--delay-ms", type=float, default=10.0)
    ap.add_argument("--log", default=os.devnull)
    a = ap.parse_args()
    if not 1 <= a.hosts <= 254:
        ap.error("--hosts is 1 to 254")
    with open(a.log, "a", encoding="latin-1") as log:
        server = Server(a.root, a.delay_ms / 1000.0, log)
        listeners = [await asyncio.start_server(server.handle, "127.0.0.%d" % i, a.port,
                                                backlog=256)
                     for i in range(1, a.hosts + 1)]
        stop = asyncio.Event()
        loop = asyncio.get_running_loop()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, stop.set)
        print("ready", flush=True)
        await stop.wait()
        for listener in listeners:
            listener.close()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except OSError as error:
        sys.exit("delay_server.py: %s" % error)
