#!/usr/bin/env python3
"""Real browsers as judges of what sorv writes.

  browser_test.py SORV [PARN]

Netscape mode: the bookmark file that `sorv -ns` writes for a tree of URL
lists is imported by headless Chromium on its first run (the file named in
/etc/chromium/master_preferences is bind-mounted over, in a private mount
namespace), and the bookmark bar it stores must equal the tree of the lists.

Plain mode: the page that `sorv` writes between a header and a footer is
loaded by headless Chromium, and the links and nested lists of its DOM must
equal the tree of the lists.

Modern mode (with PARN): `parn page.htm links.txt -m -l` reads a page in
today's style, the list is completed as a user would (each heading's links
moved to a file of their own, named in its placeholder), and the bookmark
file `sorv -ns` makes of it is imported as above. Then pages with relative
links read with -b, in UTF-8, ISO-8859-1 and EUC-KR, with references in
their texts and URLs: every link is imported, with its resolved URL and its
title in the right characters.

Chromium is found as $CHROMIUM or on PATH. Exits 77 (skipped) when there is
no Chromium, or no way to point its import at our file.
"""

import html.parser
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

SKIPPED = 77
TIMEOUT_SECONDS = 120

# Links, nested folders three deep, one folder with an empty heading,
# comments, placeholders and an unknown directive, which adds nothing.
LISTS = {
    "links.txt": "Project home\thttp://example.test/\n"
                 "Reference\t#include=reference.txt\n"
                 "to sort later\t#comment\n"
                 "Unfinished\t#include=\n"
                 "Jump\t#top\n"
                 "News\t#include=news.txt\n"
                 "Mirror\thttp://mirror.example.test/index.htm\n",
    "reference.txt": "Manual pages\thttp://example.test/man/\n"
                     "Formats\t#include=formats.txt\n"
                     "\t#include=untitled.txt\n",
    "formats.txt": "URL list format\thttp://example.test/formats/url-list.htm\n"
                   "Netscape bookmark file\thttp://example.test/formats/netscape.htm\n",
    "untitled.txt": "Loose link\thttp://example.test/loose.htm\n",
    "news.txt": "Release notes\thttp://example.test/news/release.htm\n"
                "old\t#comment\n",
}
HEADER = "<HTML><HEAD><TITLE>Bookmarks</TITLE></HEAD><BODY>\n"
FOOTER = "</BODY></HTML>\n"


def list_tree(directory, name, depth=1):
    """The tree the URL list `name` stands for: ("link", title, url) and
    ("folder", heading, children) items in order."""
    items = []
    with open(os.path.join(directory, name), encoding="ascii") as f:
        for line in f.read().split("\n"):
            if "\t" not in line:
                continue
            title, href = line.split("\t", 1)
            if not href.startswith("#"):
                items.append(("link", title, href))
            elif href.startswith("#include=") and len(href) > 9 and depth < 8:
                items.append(("folder", title,
                              list_tree(directory, href[9:].lstrip(" "), depth + 1)))
    return items


def chromium_command(user_data_dir, *extra):
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which(
        "chromium-browser")
    if not browser:
        return None
    command = [browser, "--headless", "--disable-gpu", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--disable-quic",
               "--user-data-dir=" + user_data_dir]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + list(extra)


def run_browser(command):
    """Runs the browser in a process group of its own, with a timeout, and
    leaves no process of that group behind. Returns its standard output."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=TIMEOUT_SECONDS)
        return output.decode("utf-8", "replace")
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def bookmark_tree(nodes):
    tree = []
    for node in nodes:
        if node["type"] == "url":
            tree.append(("link", node["name"], node["url"]))
        else:
            tree.append(("folder", node["name"], bookmark_tree(node.get("children", []))))
    return tree


class ListParser(html.parser.HTMLParser):
    """Rebuilds the tree from a DOM: every DL is a list, headed by the H3
    before it; every A is a link of the innermost open list."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = None
        self.stack = []
        self.heading = None
        self.in_heading = False
        self.link = None

    def handle_starttag(self, tag, attrs):
        if tag == "dl":
            children = []
            if not self.stack:
                self.root = children
            else:
                self.stack[-1].append(("folder", self.heading or "", children))
            self.heading = None
            self.stack.append(children)
        elif tag == "h3":
            self.in_heading = True
            self.heading = ""
        elif tag == "a" and self.stack:
            self.link = [dict(attrs).get("href", ""), ""]

    def handle_endtag(self, tag):
        if tag == "dl" and self.stack:
            self.stack.pop()
        elif tag == "h3":
            self.in_heading = False
        elif tag == "a" and self.link is not None:
            self.stack[-1].append(("link", self.link[1], self.link[0]))
            self.link = None

    def handle_data(self, data):
        if self.link is not None:
            self.link[1] += data
        elif self.in_heading:
            self.heading += data


def check(label, expected, found):
    if expected == found:
        print(f"{label}: the browser's tree equals the URL lists")
        return True
    print(f"{label}: the trees differ\n  expected: {expected}\n  found:    {found}")
    return False


def netscape_import(sorv, work, expected, label="netscape import"):
    try:
        with open("/etc/chromium/master_preferences", encoding="utf-8") as f:
            target = json.load(f)["distribution"]["import_bookmarks_from_file"]
    except (OSError, KeyError, ValueError):
        print("netscape import: skipped, Chromium names no initial bookmarks file")
        return None
    if not os.path.isfile(target) or not shutil.which("unshare"):
        print("netscape import: skipped, no file to mount over or no unshare")
        return None
    subprocess.run([sorv, "links.txt", "book.htm", "-ns"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    profile = os.path.join(work, "netscape-profile")
    command = chromium_command(profile, "--force-first-run", "--dump-dom", "about:blank")
    if command is None:
        print("netscape import: skipped, no Chromium")
        return None
    if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("netscape import: skipped, a private mount namespace needs root")
        return None
    book = os.path.join(work, "book.htm")
    run_browser(["unshare", "-m", "sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"',
                 "sh", book, target] + command)
    try:
        with open(os.path.join(profile, "Default", "Bookmarks"), encoding="utf-8") as f:
            roots = json.load(f)["roots"]
    except (OSError, ValueError) as error:
        print(f"netscape import: Chromium stored no bookmarks ({error})")
        return False
    return check(label, expected, bookmark_tree(roots["bookmark_bar"].get("children", [])))


def plain_page(sorv, work, expected):
    for name, text in (("sorv_hdr.htm", HEADER), ("sorv_ftr.htm", FOOTER)):
        with open(os.path.join(work, name), "w", encoding="ascii") as f:
            f.write(text)
    subprocess.run([sorv, "links.txt", "page.htm"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    command = chromium_command(os.path.join(work, "plain-profile"), "--no-first-run",
                               "--dump-dom", "file://" + os.path.join(work, "page.htm"))
    if command is None:
        print("plain page: skipped, no Chromium")
        return None
    parser = ListParser()
    parser.feed(run_browser(command))
    return check("plain page", expected, parser.root)


MODERN_PAGE = """<!DOCTYPE html>
<html lang="en"><head><title>Guide</title>
<script>var trap = '<a href="trap.html">trap</a>';</script></head>
<body><nav><a class="nav" href="https://example.test/">Home</a></nav>
<!-- <a href="draft.html">Draft</a> -->
<h2 id="install">Installing <code>tools</code></h2>
<p>Get <a
   class="reference" href="https://example.test/download?v=1">the
   release</a> or <a href='https://example.test/src'><img src="s.png" alt="the source"></a>.</p>
<h2 class="x">Reference<a class="headerlink" href="#reference">#</a></h2>
<ul><li><a href="https://example.test/man/">Manual pages</a></li>
<li><A HREF="https://example.test/formats">Formats and files</A></li></ul>
</body></html>
"""


def modern_mode(parn, sorv, work):
    """The lists parn -m makes of MODERN_PAGE, completed by hand, imported."""
    with open(os.path.join(work, "page.htm"), "w", encoding="utf-8") as f:
        f.write(MODERN_PAGE)
    subprocess.run([parn, "page.htm", "extracted.txt", "-m", "-l"], cwd=work, check=True)
    with open(os.path.join(work, "extracted.txt"), encoding="utf-8", newline="") as f:
        extracted = f.read().split("\r\n")[:-1]
    top, part = [], None
    for number, line in enumerate(extracted):
        title, href = line.split("\t")
        if href == "#include=":
            part = f"part{number}.txt"
            top.append(f"{title}\t#include={part}\n")
            open(os.path.join(work, part), "w", encoding="utf-8").close()
        elif part:
            with open(os.path.join(work, part), "a", encoding="utf-8") as f:
                f.write(line + "\n")
        else:
            top.append(line + "\n")
    with open(os.path.join(work, "links.txt"), "w", encoding="utf-8") as f:
        f.write("".join(top))
    expected = list_tree(work, "links.txt")
    if len(extracted) != 7 or len(expected) != 3:
        print(f"modern mode: parn -m found {extracted}")
        return False
    return netscape_import(sorv, work, expected, "modern mode, imported")


# Pages whose links are relative, read with -b: (file name, bytes, base).
ADDRESSED_PAGES = [
    ("guide.htm", """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Guide</title></head>
<body><h1 id="top">Guide<a class="headerlink" href="#top">\u00b6</a></h1>
<p><a href="../index.html">Heinz-J&uuml;rgen's home</a> <a href="api/foo.html">[&#x2212;] Foo</a>
<a href="/about" title="About us"></a> <a href="?q=1">Fish &amp; chips</a>
<a href="tracker?&#64;action=show">Bug &#64; tracker</a> <a href="">This page</a>
<a href="#top">Top</a> <a href="https://other.example.test/x">Elsewhere</a></p></body></html>
""".encode("utf-8"), "https://docs.example.test/guide/intro.html"),
    ("latin1.htm", '<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">'
     '</head><body><a href="st\u00e9phane.html">Pages de St\u00e9phane</a></body></html>\n'.encode("latin-1"),
     "https://docs.example.test/fr/"),
    ("korean.htm", '<html><head><meta charset="euc-kr"></head><body>'
     '<a href="ko/index.html">\ud55c\uad6d\uc5b4 \ubb38\uc11c</a></body></html>\n'.encode("euc_kr"),
     "https://docs.example.test/"),
]
ADDRESSED_LINKS = [
    ("link", "Heinz-J\u00fcrgen's home", "https://docs.example.test/index.html"),
    ("link", "[\u2212] Foo", "https://docs.example.test/guide/api/foo.html"),
    ("link", "About us", "https://docs.example.test/about"),
    ("link", "Fish & chips", "https://docs.example.test/guide/intro.html?q=1"),
    ("link", "Bug @ tracker", "https://docs.example.test/guide/tracker?@action=show"),
    ("link", "Elsewhere", "https://other.example.test/x"),
    ("link", "Pages de St\u00e9phane", "https://docs.example.test/fr/st%C3%A9phane.html"),
    ("link", "\ud55c\uad6d\uc5b4 \ubb38\uc11c", "https://docs.example.test/ko/index.html"),
]


def addressed_pages(parn, sorv, work):
    """The links parn -m -b finds in ADDRESSED_PAGES, one list, imported."""
    lines = []
    for name, page, base in ADDRESSED_PAGES:
        with open(os.path.join(work, name), "wb") as f:
            f.write(page)
        subprocess.run([parn, name, name + ".txt", "-m", "-b", base], cwd=work, check=True)
        with open(os.path.join(work, name + ".txt"), encoding="utf-8", newline="") as f:
            lines += [line for line in f.read().split("\r\n")[:-1] if not line.endswith("\t#include=")]
    with open(os.path.join(work, "links.txt"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
    return netscape_import(sorv, work, ADDRESSED_LINKS, "relative links, -b and charsets, imported")


def main():
    sorv = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="bookmark_browser_") as work:
        for name, text in LISTS.items():
            with open(os.path.join(work, name), "w", encoding="ascii") as f:
                f.write(text)
        expected = list_tree(work, "links.txt")
        results = [netscape_import(sorv, work, expected), plain_page(sorv, work, expected)]
    if len(sys.argv) > 2:
        with tempfile.TemporaryDirectory(prefix="bookmark_browser_") as work:
            results.append(modern_mode(os.path.abspath(sys.argv[2]), sorv, work))
        with tempfile.TemporaryDirectory(prefix="bookmark_browser_") as work:
            results.append(addressed_pages(os.path.abspath(sys.argv[2]), sorv, work))
    if False in results:
        return 1
    if all(result is None for result in results):
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
