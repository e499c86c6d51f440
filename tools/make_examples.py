#!/usr/bin/env python3
"""Writes the sample gallery in examples/ that `./run.sh demo` serves: a few pages and pictures of
our own (plain PNG patterns). Deterministic: running it again gives byte-identical files."""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def picture(n):
    # Rings and stripes that compress badly enough to weigh a few tens of kilobytes.
    def pixel(x, y):
        r = ((x * x + y * y) * (n + 3) // 97) % 256
        g = (x * (n + 5) ^ y * 7) % 256
        b = ((x + n * 31) * (y + 17) // 13) % 256
        return (r, g, b)
    return png(160, 120, pixel)


PAGE = """<!DOCTYPE html>
<html><head><title>{title}</title></head>
<body>
<h1>{title}</h1>
{body}
</body></html>
"""


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def main():
    albums = {"harbour": 4, "forest": 3, "city": 3}
    index = "<ul>\n" + "".join(
        f'<li><a href="gallery/{name}.html">{name.title()}</a></li>\n' for name in albums) + "</ul>\n"
    index += '<p><a href="about.html">About this gallery</a></p>\n'
    write("index.html", PAGE.format(title="Sample gallery", body=index))
    write("about.html", PAGE.format(title="About", body='<p>Pictures made for the demo.</p>\n'
                                    '<p><a href="index.html">Back</a></p>\n'))
    n = 0
    for name, count in albums.items():
        items = []
        for i in range(1, count + 1):
            n += 1
            file = f"{name}{i:02d}.png"
            write(f"gallery/pictures/{file}", picture(n))
            items.append(f'<a href="pictures/{file}"><img src="pictures/{file}" width="80"></a>\n')
        body = "".join(items) + '<p><a href="../index.html">All albums</a></p>\n'
        write(f"gallery/{name}.html", PAGE.format(title=name.title(), body=body))


if __name__ == "__main__":
    main()
