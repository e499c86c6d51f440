#!/usr/bin/env python3
"""A static HTTP/1.1 server for the scaling benchmark that waits a fixed time before every
response, standing in for a distant server (the kernel here has no netem to delay loopback).

    delay_server.py ROOT PORT [--hosts N] [--delay-ms MS] [--log FILE]

Serves the files under ROOT on 127.0.0.1 up to 127.0.0.N, all on PORT, with kept-alive
connections. Each response is sent MS milliseconds (10 by default) after its request arrived;
the requests of different connections wait at the same time, as they would on a real network.
Every response is logged as nginx's benchmark log does it: connection number, request number
on that connection, status, server address, path; then the milliseconds since the server
started at which the request arrived and its response went out. Prints "ready" once it listens;
ends on SIGTERM or SIGINT.

One thread per connection, each sleeping to its own deadline: an event loop wakes its timers
only to the whole millisecond, late by half a millisecond on average, which on a 10 ms delay is
already 5 % of every request. Files are read once and kept.
"""

import argparse
import itertools
import os
import signal
import socket
import sys
import threading
import time
import urllib.parse

TYPES = {".html": "text/html", ".jpg": "image/jpeg"}
HEAD_LIMIT = 64 * 1024


class Server:
    def __init__(self, root, delay, log):
        self.root = os.path.realpath(root)
        self.delay = delay
        self.log = log
        self.log_lock = threading.Lock()
        self.connections = itertools.count(1)
        self.files = {}  # path -> (status, kind, body); filled as they are first asked for
        self.start = time.monotonic()

    def resolve(self, target):
        path = urllib.parse.unquote(target.split("?", 1)[0])
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        # Nothing outside the root is served, whatever the path says.
        if full != self.root and not full.startswith(self.root + os.sep):
            return None
        return full if os.path.isfile(full) else None

    def content(self, target):
        known = self.files.get(target)
        if known is None:
            full = self.resolve(target)
            if full is None:
                known = (404, "text/plain", b"not found\n")
            else:
                with open(full, "rb") as f:
                    known = (200, TYPES.get(os.path.splitext(full)[1], "application/octet-stream"),
                             f.read())
            self.files[target] = known
        return known

    def handle(self, sock, address):
        number = next(self.connections)
        served = 0
        pending = b""
        try:
            while True:
                end = pending.find(b"\r\n\r\n")
                while end < 0:
                    if len(pending) > HEAD_LIMIT:
                        return
                    chunk = sock.recv(65536)
                    if not chunk:
                        return
                    pending += chunk
                    end = pending.find(b"\r\n\r\n")
                # The delay counts from the moment the whole head is here.
                arrived = time.monotonic()
                head, pending = pending[:end], pending[end + 4:]
                lines = head.decode("latin-1").split("\r\n")
                parts = lines[0].split(" ")
                if len(parts) != 3:
                    return
                method, target, version = parts
                headers = {}
                for line in lines[1:]:
                    name, _, value = line.partition(":")
                    headers[name.strip().lower()] = value.strip()
                close = (headers.get("connection", "").lower() == "close" or
                         version == "HTTP/1.0" and
                         headers.get("connection", "").lower() != "keep-alive")
                if method in ("GET", "HEAD"):
                    status, kind, body = self.content(target)
                else:
                    status, kind, body = 404, "text/plain", b"not found\n"
                reply = ("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n%s\r\n" %
                         (status, "OK" if status == 200 else "Not Found", kind, len(body),
                          # Said outright: some clients keep an HTTP/1.1 connection only
                          # when the answer names keep-alive.
                          "Connection: close\r\n" if close else
                          "Connection: keep-alive\r\n")).encode("latin-1")
                if method != "HEAD":
                    reply += body
                wait = arrived + self.delay - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                sent = time.monotonic()
                served += 1
                # Logged before the response goes out, so that a client that has it all and
                # ends finds every one of its requests in the log.
                with self.log_lock:
                    self.log.write("%d %d %d %s %s %.3f %.3f\n" %
                                   (number, served, status, address, target,
                                    (arrived - self.start) * 1000, (sent - self.start) * 1000))
                    self.log.flush()
                sock.sendall(reply)
                if close:
                    return
        except OSError:
            pass
        finally:
            sock.close()

    def listen(self, listener, address):
        while True:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.handle, args=(sock, address), daemon=True).start()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("root")
    ap.add_argument("port", type=int)
    ap.add_argument("--hosts", type=int, default=1)
    ap.add_argument("--delay-ms", type=float, default=10.0)
    ap.add_argument("--log", default=os.devnull)
    a = ap.parse_args()
    if not 1 <= a.hosts <= 254:
        ap.error("--hosts is 1 to 254")
    # Blocked before any thread starts, so that only the main thread's wait below takes them.
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    with open(a.log, "a", encoding="latin-1") as log:
        server = Server(a.root, a.delay_ms / 1000.0, log)
        listeners = []
        for i in range(1, a.hosts + 1):
            address = "127.0.0.%d" % i
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((address, a.port))
            listener.listen(256)
            listeners.append(listener)
            threading.Thread(target=server.listen, args=(listener, address), daemon=True).start()
        print("ready", flush=True)
        signal.sigwait({signal.SIGTERM, signal.SIGINT})
        for listener in listeners:
            listener.close()


if __name__ == "__main__":
    try:
        main()
    except OSError as error:
        sys.exit("delay_server.py: %s" % error)
