#!/usr/bin/env python3
"""tools/offline_check.py on small made-up copies: what counts as a local link, and which links
break a copy or lead out of it."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                     "offline_check.py")


def write(root, relative, text=""):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    counts = {}
    faults = []
    for line in done.stdout.splitlines():
        key, _, value = line.partition(": ")
        if value.isdigit():
            counts[key] = int(value)
        else:
            faults.append(line)
    return done.returncode, counts, faults


class OfflineCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.folder.name, "copy")
        # Every kind of local link, each resolving to a file of the copy.
        write(self.root, "host/docs/index.html",
              '<html><head><link rel="stylesheet" href="../s/site.css">'
              '<style>body { background: url("../img/bg.png") }</style>'
              '<script src="../s/app.js?v=2"></script><base href="http://host/docs/"></head>'
              '<body><a href="list@page=1.html#top">list</a> <a href="#here">here</a>'
              '<a href="http://other/x.html">out</a> <a href="mailto:a@b">mail</a>'
              '<img src="../img/a%20b.png" srcset="../img/a%20b.png 1x, ../img/big.png 2x">'
              '<div style="background-image: url(../img/bg.png)"></div>'
              '<a href="?sort=1">this page again</a><a href="">and again</a></body></html>')
        write(self.root, "host/docs/list@page=1.html", "<p>list</p>")
        write(self.root, "host/s/site.css",
              '@import "base.css"; /* url(gone.png) */ .x { background: url(../img/big.png) }')
        write(self.root, "host/s/base.css", "")
        write(self.root, "host/s/app.js", "")
        write(self.root, "host/img/bg.png")
        write(self.root, "host/img/a b.png")
        write(self.root, "host/img/big.png")
        write(self.folder.name, "outside.html", "<p>not part of the copy</p>")

    def tearDown(self):
        self.folder.cleanup()

    def test_a_whole_copy_passes_and_counts_its_links(self):
        code, counts, faults = run(self.root)
        self.assertEqual(code, 0, faults)
        self.assertEqual(faults, [])
        self.assertEqual(counts["pages"], 2)
        self.assertEqual(counts["style sheets"], 2)
        # link, style url, script, a, "#here", img src, 2 srcset, style attribute, "?sort=1", "";
        # two sheet urls. "#here", "?sort=1" and "" name the page itself: relative links that
        # resolve.
        self.assertEqual(counts["local links"], 13)
        self.assertEqual(counts["relative local links"], 13)
        self.assertEqual(counts["other links"], 2)
        self.assertEqual(counts["broken local links"], 0)
        self.assertEqual(counts["links above the folder"], 0)

    def test_missing_targets_and_ways_out_fail_the_copy(self):
        cases = [
            ('<img srcset="../img/big.png 1x, ../img/huge.png 2x">', 1, 0),
            ('<a href="sub/">a folder is no page</a>', 1, 0),
            ('<a href="../../../outside.html">up</a>', 0, 1),
            ('<a href="/etc/passwd">root</a>', 0, 1),
            ('<p style="background: url(\'../img/none.png\')">', 1, 0),
            ('<a href="list@page=2.html">another page</a>', 1, 0),
        ]
        os.makedirs(os.path.join(self.root, "host/docs/sub"))
        for html, broken, above in cases:
            with self.subTest(html=html):
                write(self.root, "host/docs/extra.html", html)
                code, counts, faults = run(self.root)
                self.assertEqual(code, 1)
                self.assertEqual(counts["broken local links"], broken, faults)
                self.assertEqual(counts["links above the folder"], above, faults)
                self.assertEqual(len(faults), broken + above)
                self.assertTrue(all("extra.html" in fault for fault in faults), faults)
        write(self.root, "host/docs/extra.html", "")
        write(self.root, "host/s/base.css", "@import '../s/missing.css';")
        code, counts, faults = run(self.root)
        self.assertEqual((code, counts["broken local links"]), (1, 1), faults)

    def test_usage(self):
        self.assertEqual(subprocess.run([sys.executable, CHECK], capture_output=True).returncode, 2)


if __name__ == "__main__":
    unittest.main()
