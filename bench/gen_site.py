#!/usr/bin/env python3
"""Writes a synthetic gallery for the crawl benchmarks, and the list of every URL a full crawl
of it must fetch.

    gen_site.py OUT [--pages P] [--images M] [--bytes B] [--links K] [--folder NAME] [--hub-size N]

OUT/NAME/index.html links to the hub pages, every hub to up to N gallery pages, every gallery
page to K other gallery pages and to its own M images of B bytes each (a JPEG marker, then bytes
that do not compress). A breadth-first crawl meets the index at depth 0, the hubs at 1, the
gallery pages at 2 and their images at 3, so a crawl three links deep (wget -l 3, netgarner-cli
-l 4) fetches everything and nothing twice. OUT/manifest.txt lists every URL path, one a line,
sorted. Everything sits in the start page's folder, and no name holds a built-in banner keyword.
The same arguments give byte-identical output.
"""

import argparse
import hashlib
import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
KEYWORD_HEADER = os.path.join(HERE, "..", "src", "links", "prefetch_filter.h")


def banner_keywords():
    """The built-in banner keywords, read from the header that defines them (lower-cased, as the
    pre-fetch check compares them with the lower-cased path); empty when the header is absent."""
    try:
        with open(KEYWORD_HEADER, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return []
    table = re.search(r"kBuiltInBannerKeywords\[\]\s*=\s*\{(.*?)\};", text, re.S)
    if not table:
        return []
    return [k.lower() for k in re.findall(r'"((?:[^"\\]|\\.)*)"', table.group(1))]


def picks(seed, count, population, exclude):
    """count distinct numbers below population, none equal to exclude, in a fixed order."""
    rng = random.Random(seed)
    chosen = []
    seen = {exclude}
    limit = min(count, population - 1)
    while len(chosen) < limit:
        n = rng.randrange(population)
        if n not in seen:
            seen.add(n)
            chosen.append(n)
    return chosen


def image_bytes(page, index, size):
    # SOI + APP0 "JFIF", then bytes that do not compress; seeded per image so that every image
    # differs and a rerun writes the same bytes.
    head = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    if size <= len(head):
        return head[:size]
    seed = int.from_bytes(hashlib.sha256(b"%d/%d" % (page, index)).digest()[:8], "big")
    return head + random.Random(seed).randbytes(size - len(head))


def page_html(title, links, images):
    lines = ["<!DOCTYPE html>", "<html><head><title>%s</title></head><body>" % title,
             "<h1>%s</h1>" % title]
    for href in links:
        lines.append('<p><a href="%s">%s</a></p>' % (href, href))
    for src in images:
        lines.append('<img src="%s" alt="">' % src)
    lines.append("</body></html>")
    return ("\n".join(lines) + "\n").encode("ascii")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=2000)
    ap.add_argument("--images", type=int, default=10)
    ap.add_argument("--bytes", type=int, default=20 * 1024)
    ap.add_argument("--links", type=int, default=5)
    ap.add_argument("--folder", default="gallery")
    ap.add_argument("--hub-size", type=int, default=100)
    a = ap.parse_args()
    if a.pages < 1 or a.images < 0 or a.bytes < 8 or a.links < 0 or a.hub_size < 1:
        ap.error("pages and hub size at least 1, bytes at least 8, images and links not negative")
    if not re.fullmatch(r"[a-z0-9]+", a.folder):
        ap.error("the folder is one name of lower-case letters and digits")

    def page_name(p):
        return "pg%05d.html" % p

    def image_name(p, i):
        return "pg%05dn%02d.jpg" % (p, i)

    hubs = (a.pages + a.hub_size - 1) // a.hub_size

    def hub_name(h):
        return "hub%03d.html" % h

    files = {}  # name in the folder -> bytes
    files["index.html"] = page_html("Gallery", [hub_name(h) for h in range(hubs)], [])
    for h in range(hubs):
        members = range(h * a.hub_size, min(a.pages, (h + 1) * a.hub_size))
        files[hub_name(h)] = page_html("Hub %d" % h, [page_name(p) for p in members], [])
    for p in range(a.pages):
        others = [page_name(q) for q in picks(p, a.links, a.pages, p)]
        own = [image_name(p, i) for i in range(a.images)]
        files[page_name(p)] = page_html("Page %d" % p, others, own)
        for i, name in enumerate(own):
            files[name] = image_bytes(p, i, a.bytes)

    paths = sorted("/%s/%s" % (a.folder, name) for name in files)
    keywords = banner_keywords()
    for path in paths:
        for k in keywords:
            if k in path.lower():
                sys.exit("gen_site.py: %s holds the banner keyword %r" % (path, k))

    folder = os.path.join(a.out, a.folder)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(a.out, "manifest.txt"), "w", encoding="ascii", newline="\n") as f:
        f.write("".join(p + "\n" for p in paths))
    print("%d URLs, %d bytes" % (len(paths), sum(len(d) for d in files.values())))


if __name__ == "__main__":
    main()
