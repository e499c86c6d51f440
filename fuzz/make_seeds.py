#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The hand-made seeds (pages, URLs, the RFC 3986 section 5.4 examples, ini files, image sample URLs)
are written every time, as files named seed-<hash>. With --urltestdata PATH, a filtered set from
the WHATWG URL test data is added as files named whatwg-<hash>. That file ships in Debian's
librust-url-dev package (install it only to rebuild these seeds):
    apt-get install librust-url-dev
    fuzz/make_seeds.py --urltestdata /usr/share/cargo/registry/url-*/tests/urltestdata.json
Earlier seed- and whatwg- files are replaced; inputs the fuzzers added (and crash regressions)
are left alone.
"""
import argparse
import glob
import hashlib
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

RFC_BASE = "http://a/b/c/d;p?q"
# RFC 3986 5.4.1 (normal) and 5.4.2 (abnormal) examples, against RFC_BASE.
RFC_REFS = [
    "g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x",
    "g;x?y#s", "", ".", "./", "..", "../", "../g", "../..", "../../", "../../g",
    "../../../g", "../../../../g", "/./g", "/../g", "g.", ".g", "g..", "..g", "./../g", "./g/.",
    "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g?y/../x", "g#s/./x", "g#s/../x",
    "http:g",
]


def write(target, prefix, content):
    if isinstance(content, str):
        content = content.encode("utf-8", "surrogateescape")
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    name = "%s-%s" % (prefix, hashlib.sha1(content).hexdigest()[:12])
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def clear(prefixes):
    for target in glob.glob(os.path.join(CORPUS, "*")):
        for path in glob.glob(os.path.join(target, "*")):
            if os.path.basename(path).split("-")[0] in prefixes:
                os.remove(path)


# ---- local_path: two bytes of settings, URL, '\n', referer ----
SOURCE, PARENT, PRETTY = 1, 2, 4
def TRICK(n): return n << 3
def DUP(n): return n << 5
PREFIX, FILE, WRITE = 0x80, 0x100, 0x800
TREE, QUERY, HTML = 0x1000, 0x2000, 0x4000
def FORM(n): return n << 9


def local_path_seeds():
    cases = [
        (0, "http://host/dir/", ""),
        (0, "http://host/dir/page", ""),
        (FILE, "http://host/a%20b~c.jpg?x=1", ""),
        (FILE, "no-slash-at-all", ""),
        (SOURCE | FILE, "http://www.host:8080/Pics/a.jpg", ""),
        (SOURCE | PRETTY | FILE, "http://www.host:8080/Pics/a.jpg", ""),
        (SOURCE | PARENT | FILE, "http://img.other/x/p1.jpg", "http://host/gallery/page1.html"),
        (PRETTY | FILE, "http://host/7.jpg", ""),
        (SOURCE | TRICK(3) | FILE, "http://host/gallery/2007/05/12/8a7f3c9e0d.jpg", ""),
        (SOURCE | TRICK(3) | FILE | FORM(1), "http://host/gallery/2007/05/12/42.jpg", ""),
        (DUP(2) | PREFIX | FILE | WRITE, "http://host/pic.jpg", ""),
        (DUP(2) | FILE | WRITE, "http://host/pic.jpg", ""),
        (DUP(0) | FILE | WRITE, "http://host/pic.jpg", ""),
        (DUP(0) | WRITE, "http://host/index.html", ""),
        (DUP(1) | FILE | WRITE | FORM(2), "http://host/pic.jpg", ""),
        (DUP(2) | FILE | WRITE, "http://host/noext", ""),
        (SOURCE | FILE, "http://host/..%2F..%2F..%2Fetc/passwd", ""),
        (SOURCE | FILE, "http://host/%2e%2e/%2e%2e/x.jpg", ""),
        (SOURCE | FILE, "http://../../x/y.jpg", ""),
        (SOURCE | PARENT | FILE, "http://h/a.jpg", "http://..%5c..%5c/%2e%2e%5Cz/page.html"),
        (SOURCE | FILE, "http://host/a/%00b%0a%7f.jpg", ""),
        (SOURCE | FILE, "file:///C:/Windows/system.ini", ""),
        (SOURCE | FILE | WRITE, "http://host/con.txt", ""),
        (SOURCE | FILE, "http://host/%2F", ""),
        (SOURCE | FILE, "http://host/.", ""),
        (SOURCE | FILE, "http://host/...", ""),
        (SOURCE | FILE | WRITE, "http://" + "h" * 300 + "/a.jpg", ""),
        (SOURCE | FILE | FORM(3) | WRITE, "http://host/" + "d/" * 60 + "a.jpg", ""),
        (FILE | FORM(3) | WRITE, "http://host/" + "n" * 300 + ".jpg", ""),
        (SOURCE | PRETTY | FILE, "http://www.photos.example.com/galleries/big_pics/Summer-2005/x.jpg", ""),
        (SOURCE | PRETTY, "http://host/%C3%A9t%C3%A9/caf%C3%A9/", ""),
        (TREE, "http://Host:8080/docs/", ""),
        (TREE | QUERY | HTML, "http://host/list.php?page=1&a=%2F", ""),
        (TREE | QUERY | FILE | WRITE, "http://[::1]:81/a%2Fb/c.?x=..%2F..", ""),
        (TREE | QUERY | HTML | WRITE | DUP(1), "http://user@..:..%2F/..%2e/a@b?c", ""),
        (QUERY | HTML | FORM(3), "http://host/x?" + "q" * 300, ""),
    ]
    for bits, url, referer in cases:
        write("local_path", "seed", struct.pack("<H", bits) + (url + "\n" + referer).encode())


# ---- resolve_link: page URL, '\n', link ----
def resolve_link_seeds():
    page = "http://host/dir/index.html"
    cases = [
        (page, "   "), (page, "#top"), (page, "javascript:void(0)"), (page, "page.html?x=javascript"),
        (page, "JavaScript:go()"), ("http://host:8080/a/b.html", "/c.html"),
        ("http://host:8080/a/b.html", "c.html"), ("https://host/x/", "//cdn/p.jpg"),
        (page, "HTTP://Other/Pic.JPG"), (page, "HTTP:\\\\Other\\Pic.JPG"), (page, "www.host/page.html"),
        ("http://host/dir/index.html", "img\\pic.jpg"), (page, "list.php?a=1&amp;b=2"),
        ("ftp://host/x/", "a.html"), (page, "&amp;lt;"), (page, "file:///etc/passwd"),
        (page, "  file:///etc/passwd"), ("https://host:443/a/", "FiLe:/etc/passwd"),
        ("file:///home/u/site/index.html", "../b.html"), ("file:///home/u/site/index.html", "/etc/x"),
        ("http://[::1]:8080/a/", "/b"), ("http://user:pw@host:80/a/", "b"),
        (page, "a" * 1100), (page, "?" + "q" * 1010), (page, "x.html\t\r\n "),
        ("http://host", "x"), ("http://host?q", "y"), ("HTTPS://Host:8443/A/B?c#d", "../e"),
    ]
    for base_ref in RFC_REFS:
        cases.append((RFC_BASE, base_ref))
    for page_url, link in cases:
        write("resolve_link", "seed", page_url + "\n" + link)


def combine_url_seeds():
    cases = [(RFC_BASE, r) for r in RFC_REFS]
    cases += [
        ("http://a", "g"), ("http://a", "?y"), ("http://a?q", "g"), ("http://a/b/c", "../../../x"),
        ("https://h:8443/x/y", "//other:81/z/./w/../v"), ("http://h/a/b;p?q=1#f/g", "c"),
        ("http://h/a/", "g?x=/../y"), ("file:///tmp/a/b", "../c"), ("http://h/" + "p/" * 300, "q"),
        ("http://[::1]:8080/a/b", "c/./d"), ("http://h/a/b", "g:h/i"), ("http://h/a/b", "HTTP:g"),
    ]
    for base, ref in cases:
        write("combine_url", "seed", base + "\n" + ref)


# ---- page_scan: one byte of settings (bits 0-1 SpecialTrick, 2-4 the page, 5 trick 7), body ----
PAGES = [
    "<html><body><a href=page2.html>x</a><A HREF=\"Big.JPG\">y</A><a href='s.jpg'>z</a></body></html>",
    "<!DOCTYPE html><img data-src=big.jpg src=small.jpg><img src=small.jpg data-src=big.jpg>",
    "<html><a class=c href=y.html><img src = no.jpg><a\nhref=no.html>"
    "<a title='>' href=lost.html><frameset cols=1><a href=\"x.html></html>",
    "<html><td background=bg.gif><table background=t.png><area href=/map.html>"
    "<embed src=m.mp3><option value=opt.html><iframe src=//cdn/f.html><frame src=fr.htm>",
    "<html><a href=unquoted/>a</a><a href=\"\">empty</a><a href=>none</a><a href='#top'>f</a>",
    "<html><a href=http://h/p/001.jpg>n</a> 102. <b>Author</b></html>",
    "<html><a href=/g/001.html>n</a><img src=p001.jpg></html>",
    "<html><script>function f(){return lD('cde2')}</script><a href=a.html>",
    "<html><a href=before.html>\x00<a href=after.html></html>",
    "<!doctype html><Html><a href=notscanned.html>",
    "plain text, no markup at all <a href=x.html>",
    "<html>" + "<" * 200 + "<a href=deep.html>",
    "<html><a href=\"javascript:go()\"><a href=\"list.php?a=1&amp;b=2\"><a href=\"file:///etc/passwd\">",
    "<html><a href=\"www.host/page.html\"><a href=\"HTTP://Other/Pic.JPG\"><a href='img\\pic.jpg'>",
    "<html>return lD('",
    "<html>x return lD(''",
    "<html><a href=",
    "<html><a href='x",
]


# Pages with requisites, scanned with FetchRequisites (bit 6); the conversion target reads them
# too, and the style sheets below.
REQUISITE_PAGES = [
    "<html><head><link rel=stylesheet href=a.css><LINK REL='shortcut icon' HREF=/f.ico>"
    "<link rel=preload as=font href=f.woff2><link rel=canonical href=c.html>"
    "<script src=\" s.js \"></script><style>@import 'i.css'; p{background:url(b.png)}</style>",
    "<html><img src=a.png srcset=\"b.png 2x, c,d.png 3x,e.png\" sizes=\"(max-width: 9px) 1px\">"
    "<picture><source srcset=p.webp></picture><div data-src=l.jpg data-srcset='m.jpg 1x' "
    "data-original=o.jpg data-lazy-src=z.jpg>",
    "<html><video poster=p.jpg src=v.mp4><source src=v.webm><track src=t.vtt></video>"
    "<audio src=a.ogg><object data=o.swf><embed src=e.swf><input type=image src=go.png>",
    "<html><p style=\"background:url('b.png')\"><!-- <img src=c.png> -->"
    "<script>var s='<img src=j.png>'</script><img src=k.png><a title=\"a>b\" href=h.html>",
    "<html><img srcset=\"" + "," * 300 + "\"><style>" + "/" * 300 + "</style><img src=\"x.png",
    "<html><a href=\"list.php?a=1&amp;b=2#top\"><option value=v.html><td background=bg.gif>"
    "<img src='//other/x y.png'>",
    "<html><head><base href=\"http://cdn/x/\"></head><a href=y.html><img src=z.png>",
]
STYLE_SHEETS = [
    "@import url(\"a.css\") screen; @import 'b.css';\np{background:url( pic.png )}",
    "/* url(no.png) */ a{content:\"url(no2.png)\"} b{x:myurl(no3.png)} c{x:url(yes.png)}",
    "a{background:url(\"unclosed.png)}\nb{src:url(f.woff2) format('woff2')}",
    "@font-face{src:url(../fonts/f.woff2)} a{x:url(\\)} b{x:url(a\"b)}",
]


def page_scan_seeds():
    for i, body in enumerate(PAGES):
        for trick in range(4):
            page = i % 8 if trick == 0 else 0
            write("page_scan", "seed", bytes([trick | (page << 2)]) + body.encode("latin-1"))
    write("page_scan", "seed", bytes([0x20]) + PAGES[5].encode())
    for i, body in enumerate(REQUISITE_PAGES + PAGES[:4]):
        write("page_scan", "seed", bytes([0x40 | ((i % 8) << 2)]) + body.encode("latin-1"))


# ---- link_convert: one byte (bit 0 style sheet), text; its first line "from|to" paths ----
def link_convert_seeds():
    for body in REQUISITE_PAGES + PAGES[:4]:
        write("link_convert", "seed", bytes([0]) + body.encode("latin-1"))
    for sheet in STYLE_SHEETS:
        write("link_convert", "seed", bytes([1]) + sheet.encode("latin-1"))
    for paths in ["index.html|a.png", "docs\\index.html|css\\main.css",
                  "a\\b\\c.html|x y#1?.png", "index.html|caf\u00e9 50%&'().css",
                  "h\\x.html|h", "x|a\\b\\c"]:
        write("link_convert", "seed", bytes([0]) + (paths + "\n<a href=x>").encode("utf-8"))


# ---- wildcard: pattern length byte, pattern, text ----
def wildcard_seeds():
    cases = [
        ("*[0-9]*", "img42.jpg"), ("*x250*", "a/x250/b"), ("*/page/*", "h/page/1"), ("abc", "abcdef"),
        ("abc", "xabc"), ("*abc", "xxabcyy"), ("", ""), ("*", ""), ("?", ""), ("[]", "]"),
        ("[-]", "-"), ("[-9]", "5"), ("[a-]", "a"), ("[z-a]", "m"), ("*.jpg", "Photo.JPG"),
        ("[abc", "b"), ("a[", "ab"), ("*a*b*c*d*e*f*", "aabbccddeeff" * 3 + "x"), ("[!^]", "!"),
        ("\xe9*", "\xe9t\xe9"), ("[\x80-\xff]", "\x90"), ("*;*gallery*", "My Gallery"),
        ("*gallery*;", "x"), ("*a; *b", " b"), ("a\x00b", "a"),
    ]
    for pattern, text in cases:
        p = pattern.encode("latin-1")
        write("wildcard", "seed", bytes([len(p)]) + p + text.encode("latin-1"))


def unescape_seeds():
    cases = [
        "My%20Pics%2Fa.jpg", "100%", "%4", "%zz", "%%41", "%41%", "a+b", "%00x", "%c3%a9%C3%A9",
        "a" * 1022, "a" * 1023, "a" * 1019 + "%41%42%43", "a" * 1020 + "%41%42%43", "%41" * 1100,
    ]
    for text in cases:
        write("unescape", "seed", text)


# ---- ini_overrides: start URL host line, ini text ----
INI_FULL = """; hand-kept overrides
[Settings]
Threads=9

[example.com]
MaxThreads=3
Level=4
Retries=-1
Timeout=abc
SpecialTrick=2
Randomize=Yes
AppendPath=y
DontKeepHtml=N
ImagesInParentFolder=Y
PreventOutsideURL=1
PreventOutsideDomain=
DownloadPath="C:\\Pics\\Example"
FileSizeFilter=20kb
FilterBanners=No
FilterReoccouring=Yes
PriorityFilter=*/page/*;*big*
ExcludeFilter='*thumb*'
ImageTagFilter=*gallery*
ImageFilenameFilter= *[0-9]* 
HtmlFilenameFilter=*mypage*
[BannerProviders]
1=ads.
2=banner
4=gap
[ImageProviders]
1=img.
2=
3=never
"""


def ini_seeds():
    cases = [
        ("www.example.com", INI_FULL),
        ("a.b.example.com:8080", INI_FULL.replace("\n", "\r\n")),
        ("example.com", "\xef\xbb\xbf[EXAMPLE.COM]\nlevel=99999999999\nSpecialTrick=+3\n"),
        ("host", "[host]\nLevel=2\n[HOST]\nLevel=7\n"),
        ("x.org", "[x.org\nDownloadPath=" + "p" * 300 + "\n"),
        ("x.org", "[x.org]\n=novalue\nkey\nTimeout = 12 ;comment\nRetries=\"\"\n"),
        ("", "[]\nLevel=1\n"),
        ("user@h.example.net", "[example.net]\nMaxThreads=0\nFileSizeFilter=0\n"),
    ]
    for host, text in cases:
        write("ini_overrides", "seed", host + "\n" + text)


def image_url_seeds():
    cases = [
        "http://host/pics/img007.jpg", "https://h/a/12345678901.jpg", "http://h/a%2041.jpg",
        "http://h/100%/x5.jpg", "ftp://h/1.jpg", "http://h/dir/", "HTTP://H/A9", "http://h/a/b:1x",
        "http://h/a/9.jpg", "http://h/a/0.jpg", "http://h/a/00000000.jpg", "http://h/%d%s%n/1.jpg",
        "http://h/a\\1b", "https://", "http://h/x%", "http://h/12%3", "http://h/7%41",
    ]
    for url in cases:
        write("image_url", "seed", url)


# (rule flags, server, target URL, image-host keywords, hop from, hop to)
REDIRECT_HOPS = [
    (1, "example.com", "http://www.example.com/", "img.,images.", "93.184.216.34", "93.184.216.35"),
    (1, "Example.COM", "https://example.com:8443/docs/", "", "93.184.216.34", "127.0.0.1"),
    (2, "host", "http://img.cdn.net/a.jpg", "img.,gallery.", "8.8.8.8", "192.168.1.1"),
    (3, "127.0.0.1", "http://127.0.0.2:18080/x", "", "127.0.0.1", "127.0.0.2"),
    (0, "host", "http://[::1]:80/", "", "2001:db8::1", "::ffff:10.0.0.1"),
    (1, "h", "http://user@h./", "IMG.", "fe80::1%eth0", "fd00::1"),
    (1, "h", "not a url", "", "172.16.0.1", "172.32.0.1"),
    (1, "h", "http://169.254.169.254/latest/meta-data/", "", "1.2.3.4", "169.254.169.254"),
    (3, "h", "http://h/", "", "01.2.3.4", "0.0.0.0"),
]


def redirect_hop_seeds():
    for flags, server, target, keywords, hop_from, hop_to in REDIRECT_HOPS:
        fields = [chr(flags), server, target, keywords, hop_from, hop_to]
        write("redirect_hop", "seed", "\n".join(fields))


def whatwg_seeds(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    pairs = []
    for entry in data:
        if not isinstance(entry, dict) or not entry.get("base"):
            continue
        base, ref = entry["base"], entry["input"]
        if base.split(":")[0] not in ("http", "https", "file") or len(ref) > 200:
            continue
        pairs.append((base, ref, entry.get("href")))
    for base, ref, href in pairs:
        write("combine_url", "whatwg", base + "\n" + ref)
        write("resolve_link", "whatwg", base + "\n" + ref)
        if href and href.startswith("http"):
            write("local_path", "whatwg", struct.pack("<H", SOURCE | FILE) + href.encode())
            if any(c.isdigit() for c in href):
                write("image_url", "whatwg", href)
        if "%" in ref:
            write("unescape", "whatwg", ref)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--urltestdata", help="path of the WHATWG urltestdata.json")
    args = parser.parse_args()
    clear({"seed", "whatwg"} if args.urltestdata else {"seed"})
    local_path_seeds()
    resolve_link_seeds()
    combine_url_seeds()
    page_scan_seeds()
    link_convert_seeds()
    wildcard_seeds()
    unescape_seeds()
    ini_seeds()
    image_url_seeds()
    redirect_hop_seeds()
    if args.urltestdata:
        whatwg_seeds(args.urltestdata)


if __name__ == "__main__":
    main()
