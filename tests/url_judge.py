#!/usr/bin/env python3
"""Node's URL class as judge of the URLs `parn -m -b BASE` writes.

A page of links is made for every base of a table (http, https, file, with
query and fragment, deep and root paths, a host alone, a port, a user, a
drive letter, a scheme that is not special) and for local paths given as
-b; its hrefs are a table of references (relative paths, dot segments,
"//host", "/root", "?q" alone, "#f" alone, backslashes, C0 controls and
spaces around them, hosts and ports of every kind, other schemes) and
random ones. Pages with a <base href> are read with and without -b. For
every link, parn's URL, HTML-decoded, read back by `new URL(ours).href`,
must equal what a browser makes of the href: `new URL(href, base).href`,
with the base the <base> makes if any. Where the href is no URL (node
throws), or there is no base, parn must write the href as written, its
references decoded, without the C0 controls and spaces around it and the
TABs and newlines in it. An href with a scheme other than the base's stays
as written too, and "#..." and empty hrefs give no line.

    url_judge.py PARN

Exits 0 when every URL agrees, 1 when one does not, 77 (skipped) without
node (Debian: nodejs).
"""

import html
import json
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

BASES = [
    "http://example.test/a/b/c.html?q=1#f",
    "https://docs.example.org/guide/",
    "https://docs.example.org/guide/index.html",
    "http://example.test",
    "https://u:p@Example.TEST:8443/x/y?z",
    "HTTP://EXAMPLE.TEST:80/Dir/",
    "file:///usr/share/doc/pkg/html/index.html",
    "file:///C:/dir/file.html",
    "file://server/share/a/b",
    "ftp://ftp.example.test/pub/",
    "git://h.test/a/b",
]

HREFS = [
    "a", "./a", "../a", "../../../../a", "a/", "a/./b/../c", "a/..", "a/.", "..", ".", "./", "../",
    "/root", "/root/", "/..", "/./.", "/a//b/../c", "//other.test/x", "//other.test", "///triple",
    "?q", "?", "?q#f", "#frag", "#", "x?a#b#c", "%2e%2E/x", "a/%2e", ".%2E/y", "%2e./z",
    "\\\\back\\slash", "\\x\\y", "a\\b/..\\c", "http:rel", "http:/root", "http:", "http://",
    "http:\\\\h.test\\x", "https:no-slashes", "http://abs.test/Q", "HTTP://UP.TEST/a/../b",
    "file:x", "file:/x", "file:..", "file://host/x", "file://localhost/x", "file:///C|/x", "C|/x",
    "/C:/y", "mailto:a@b.test", "javascript:void(0)", "data:text/html,x", "foo:bar", "web+x:/.//p",
    "  \x01 a b \x1f ", " \t?q\n ", "a\tb\nc\rd", "//h.test:80/x", "//h.test:0080/x", "//h.test:8080",
    "//h.test:99999/x", "//h.test:x/", "//", "//@h.test", "//u@/x", "//0x7f.1/", "//1.2.3.4.5/",
    "//%41B.test/", "//h h/", "//[::1]/", "//U:P@Host.Test:443/", "g;x=1/../y", ";x", "é/ü?ä#ö",
    "a b", "a%20b", "~user/", "tracker?&#64;action=x", "&#x2E;&#x2E;/up", "?a=1&amp;b=2&c=3",
    "it's", "&#35;top", "", "   ", "&#9;",
]

# <base href> values, each with and without -b.
BASE_HREFS = ["http://base.test/d/e/", "sub/dir/", "/rooted/", "https:other/", "//cdn.test/lib/", "http://"]

SEGMENTS = ["a", "b.html", "..", ".", "%2e", "%2E%2e", ".%2E", "", "c d", "é", "%41", "C:", "c|", "@", ":",
            "~u", ";p", "=", "x&amp;y", "q?", "&#46;&#46;"]
PREFIXES = ["", "", "", "/", "//", "///", "\\", "\\\\", "./", "../", "http:", "https:", "file:", "HTTP:",
            "git:", "x:", "//h.test", "//H.TEST:80", "//u:p@h.test:8080", "?", "#", " ", "&#9;"]

# Reads [href, base or null] pairs as JSON and writes what `new URL` makes of
# each: its href, or null where it throws.
NODE_JUDGE = r"""
const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));
process.stdout.write(JSON.stringify(cases.map(([href, base]) => {
  try { return new URL(href, base === null ? undefined : base).href; } catch (e) { return null; }
})));
"""


def node(cases):
    """new URL(href, base).href for each (href, base) pair, None where it throws."""
    run = subprocess.run(["node", "-e", NODE_JUDGE], input=json.dumps(cases), capture_output=True,
                         text=True, check=True)
    return json.loads(run.stdout)


def random_href(rng):
    href = rng.choice(PREFIXES)
    for _ in range(rng.randrange(5)):
        href += rng.choice(SEGMENTS) + rng.choice(["/", "/", "\\", "?", "#", "/"])
    if rng.random() < 0.3:
        href += rng.choice(SEGMENTS)
    if rng.random() < 0.25:
        href += "?" + rng.choice(SEGMENTS) + "=" + rng.choice(SEGMENTS)
    if rng.random() < 0.2:
        href += "#" + rng.choice(SEGMENTS)
    if rng.random() < 0.1:
        href = " &#1;" + href + "&#x1F; "
    return href


def attribute(href):
    """The href in a double-quoted attribute: its references as they are,
    the rest escaped, control characters as numeric references."""
    parts = re.split(r"(&#?[A-Za-z0-9]+;)", href)
    out = []
    for i, part in enumerate(parts):
        if i % 2:
            out.append(part)
        else:
            out.append("".join("&#%d;" % ord(c) if ord(c) < 0x20 and c not in "\t\n" else
                               html.escape(c, quote=True) for c in part))
    return "".join(out)


def as_written(href):
    """The href as the page gives it, as a URL parser takes it."""
    value = html.unescape(href)
    value = value.strip("".join(map(chr, range(0x21))))
    return "".join(c for c in value if c not in "\t\n\r")


def run_parn(parn, work, hrefs, base_href, base_argument):
    """The URL parn writes for each href (None for no line)."""
    page = ['<!DOCTYPE html><html><head><meta charset="utf-8">']
    if base_href is not None:
        page.append('<base href="%s">' % attribute(base_href))
    page.append("</head><body>\n")
    for number, href in enumerate(hrefs):
        page.append('<a href="%s">L%d</a>\n' % (attribute(href), number))
    with open(os.path.join(work, "page.htm"), "w", encoding="utf-8") as f:
        f.write("".join(page))
    args = [parn, "page.htm", "list.txt", "-m"] + (["-b", base_argument] if base_argument else [])
    run = subprocess.run(args, cwd=work, capture_output=True)
    if run.returncode != 0:
        raise RuntimeError("parn %s: status %d, %r" % (args[4:], run.returncode, run.stdout + run.stderr))
    urls = [None] * len(hrefs)
    with open(os.path.join(work, "list.txt"), encoding="utf-8", newline="") as f:
        for line in f.read().split("\r\n")[:-1]:
            text, url = line.split("\t")
            urls[int(text[1:])] = html.unescape(url)
    return urls


def scheme_of(url):
    match = re.match(r"([a-zA-Z][a-zA-Z0-9+.-]*):", url or "")
    return match.group(1).lower() if match else None


def main():
    if not shutil.which("node"):
        print("node is missing (Debian: nodejs); skipped")
        return SKIPPED
    parn = os.path.abspath(sys.argv[1])
    rng = random.Random(2026)
    hrefs = HREFS + [random_href(rng) for _ in range(1500)]
    failed = 0
    checked = 0
    with tempfile.TemporaryDirectory(prefix="bookmark_url_") as work:
        # (label, -b argument, the base URL node takes for it, <base href>)
        runs = [("-b " + base, base, base, None) for base in BASES]
        for path in ["/usr/share/doc/pkg/html/index.html", "docs/guide/", "my docs/a#b?.html"]:
            url = pathlib.Path(os.path.join(work, path)).as_uri() + ("/" if path.endswith("/") else "")
            runs.append(("-b " + path, path, url, None))
        for base_href in BASE_HREFS:
            runs.append(("<base href=%s> alone" % base_href, None, None, base_href))
            runs.append(("<base href=%s> -b %s" % (base_href, BASES[0]), BASES[0], BASES[0], base_href))
        cases = []
        for label, argument, base, base_href in runs:
            urls = run_parn(parn, work, hrefs, base_href, argument)
            for href, ours in zip(hrefs, urls):
                cases.append((label, href, base, base_href, ours))
        # The base each page has: its <base href> resolved against -b, if
        # that is a URL, else -b.
        pages = sorted({(base_href, base) for _, _, base, base_href, _ in cases if base_href is not None},
                       key=repr)
        made = dict(zip(pages, node([[base_href, base] for base_href, base in pages])))
        effective = [made.get((base_href, base)) or base if base_href is not None else base
                     for _, _, base, base_href, _ in cases]
        wanted = node([[html.unescape(href), base] for (_, href, _, _, _), base in zip(cases, effective)
                       if base is not None])
        read_back = node([[ours, None] for *_, ours in cases if ours is not None])
        wanted.reverse()
        read_back.reverse()
        for (label, href, _, _, ours), base in zip(cases, effective):
            want = wanted.pop() if base is not None else None
            back = read_back.pop() if ours is not None else None
            checked += 1
            written = as_written(href)
            if written.startswith("#") or not written:
                expected, got = None, ours
            elif want is None or (scheme_of(written) and scheme_of(written) != scheme_of(base)):
                expected, got = written, ours
            else:
                expected, got = want, back
            if expected != got:
                failed += 1
                if failed <= 20:
                    print("%s, href %r: expected %r, parn wrote %r" % (label, href, expected, ours))
    print("URL judge: %d URLs, %d agree, %d differ" % (checked, checked - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
