#!/usr/bin/env python3
"""Checks that a saved copy of a site reads offline.

    tools/offline_check.py FOLDER [--list N]

Parses every saved page (.html, .htm, .shtml, .shtm) and style sheet (.css) below FOLDER and
follows the links a browser would load or follow from disk: the URL attributes of the tags,
srcset candidates, style attributes and <style> blocks, and in style sheets url(...) and @import.
A link with a scheme or a host ("http:", "//host") is no local link and is only counted. Every
other link is local: its path (query and fragment left off, escapes decoded) is resolved against
the file's folder; an empty link, or one of a fragment or a query alone ("", "#x", "?x"), names
the file itself, a relative local link that resolves (written "os.html#x" it would count the
same). Prints the number of pages and style
sheets, local links, relative local links, broken local links (resolving to no file below
FOLDER) and links above FOLDER (resolving outside it, a root-relative '/x' included), and the
first N (10) of each fault. Exits 1 when any link is broken or points above FOLDER, 2 on a usage
error.
"""

import html.parser
import os
import re
import sys
import urllib.parse

PAGE_EXTENSIONS = (".html", ".htm", ".shtml", ".shtm")
# Attributes that hold one URL, wherever they stand.
URL_ATTRIBUTES = {
    "href", "src", "poster", "data", "background", "data-src", "data-original",
    "data-lazy-src", "longdesc", "action", "formaction", "cite", "manifest", "icon",
}
SRCSET_ATTRIBUTES = {"srcset", "data-srcset", "imagesrcset"}
# Tags whose href is no link to load or follow.
NO_LINK_HREF_TAGS = {"base"}
CSS_URL = re.compile(r"""url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]*))\s*\)""", re.I)
CSS_IMPORT = re.compile(r"""@import\s+(?:"([^"]*)"|'([^']*)')""", re.I)
CSS_COMMENT = re.compile(r"/\*.*?\*/", re.S)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def css_links(text):
    text = CSS_COMMENT.sub("", text)
    for match in CSS_URL.finditer(text):
        yield next(g for g in match.groups() if g is not None)
    for match in CSS_IMPORT.finditer(text):
        yield next(g for g in match.groups() if g is not None)


def srcset_links(value):
    for candidate in value.split(","):
        parts = candidate.split()
        if parts:
            yield parts[0]


class PageLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self._in_style = False

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name in URL_ATTRIBUTES and not (name == "href" and tag in NO_LINK_HREF_TAGS):
                self.links.append(value)
            elif name in SRCSET_ATTRIBUTES:
                self.links.extend(srcset_links(value))
            elif name == "style":
                self.links.extend(css_links(value))
        if tag == "style":
            self._in_style = True

    def handle_endtag(self, tag):
        if tag == "style":
            self._in_style = False

    def handle_data(self, data):
        if self._in_style:
            self.links.extend(css_links(data))


def links_of(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    if path.lower().endswith(".css"):
        return list(css_links(text))
    parser = PageLinks()
    parser.feed(text)
    parser.close()
    return parser.links


def inside(path, root):
    return path == root or path.startswith(root + os.sep)


def check(root, shown):
    root = os.path.realpath(root)
    counts = {"pages": 0, "style sheets": 0, "local links": 0, "relative local links": 0,
              "broken local links": 0, "links above the folder": 0, "other links": 0}
    broken, above = [], []
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            lower = name.lower()
            if lower.endswith(PAGE_EXTENSIONS):
                counts["pages"] += 1
            elif lower.endswith(".css"):
                counts["style sheets"] += 1
            else:
                continue
            path = os.path.join(folder, name)
            for link in links_of(path):
                link = link.strip()
                if SCHEME.match(link) or link.startswith("//"):
                    counts["other links"] += 1
                    continue
                counts["local links"] += 1
                target_path = urllib.parse.unquote(re.split(r"[?#]", link, maxsplit=1)[0])
                if not target_path:
                    counts["relative local links"] += 1  # "#x", "?x": the file itself
                    continue
                if target_path.startswith("/"):
                    target = os.path.normpath(target_path)
                else:
                    counts["relative local links"] += 1
                    target = os.path.normpath(os.path.join(folder, target_path))
                where = os.path.relpath(path, root)
                if not inside(os.path.realpath(target), root):
                    counts["links above the folder"] += 1
                    above.append(f"{where}: {link}")
                elif not os.path.isfile(target):
                    counts["broken local links"] += 1
                    broken.append(f"{where}: {link}")
    for key, value in counts.items():
        print(f"{key}: {value}")
    for title, faults in (("broken", broken), ("above the folder", above)):
        for fault in faults[:shown]:
            print(f"{title}: {fault}")
    return 1 if broken or above else 0


def main(argv):
    args = argv[1:]
    shown = 10
    if len(args) == 3 and args[1] == "--list" and args[2].isdigit():
        shown = int(args[2])
        args = args[:1]
    if len(args) != 1 or not os.path.isdir(args[0]):
        print("usage: offline_check.py FOLDER [--list N]", file=sys.stderr)
        return 2
    return check(args[0], shown)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
