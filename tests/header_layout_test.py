#!/usr/bin/env python3
"""The bundled header shows the tree: headless Chromium lays out the page
that sorv writes between sample/sorv_hdr.htm and sample/sorv_ftr.htm, and
the places it gives are measured in the page.

  header_layout_test.py SORV SAMPLE_DIR

Two documents: the sample's own lists, and a tree eight lists deep (as deep
as sorv reads) with links, a raw HTML line and an empty heading on the way.
A script added after the document's end (the header itself needs none)
writes every link's and heading's box into the DOM, which --dump-dom gives
back. For every folder, each of its links must stand at least MIN_INDENT
CSS pixels to the right of every link of the folder around it; no heading
or link may overlap the one before it, and every heading is bold and no
smaller than the links.

The document must also parse without a single HTML parse error and declare
UTF-8 where a browser looks for it, when html5lib is at hand (Debian's
python3-html5lib, for /usr/bin/python3).

Exits 77 (skipped) without Chromium.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test

SKIPPED = 77
# Less than this is no indent a reader sees.
MIN_INDENT = 8.0

# A tree eight lists deep: each level has a link before its folder and one
# after it, so every folder's links have a parent's links to stand against.
DEPTH = 8


def deep_tree():
    files = {}
    for level in range(1, DEPTH + 1):
        name = "links.txt" if level == 1 else "level%d.txt" % level
        lines = ["Link %d.a\thttp://example.test/%d/a\n" % (level, level)]
        if level == 3:
            lines.append("<HR>\t#html\n")
        if level < DEPTH:
            heading = "" if level == 5 else "Folder %d" % (level + 1)
            lines.append("%s\t#include=level%d.txt\n" % (heading, level + 1))
        lines.append("Link %d.b\thttp://example.test/%d/b\n" % (level, level))
        files[name] = "".join(lines)
    return files


# Run in the page after the document: one record per link and heading, in
# document order, with the list (DL) that holds it and that list's parent.
MEASURE = r"""
<script>
(function () {
  var lists = Array.prototype.slice.call(document.getElementsByTagName("dl"));
  function listOf(node) {
    for (var n = node.parentNode; n; n = n.parentNode)
      if (n.nodeName === "DL") return lists.indexOf(n);
    return -1;
  }
  var records = [];
  var nodes = document.querySelectorAll("a, h3");
  for (var i = 0; i < nodes.length; i++) {
    var box = nodes[i].getBoundingClientRect();
    var style = getComputedStyle(nodes[i]);
    records.push({tag: nodes[i].nodeName, text: nodes[i].textContent,
                  list: listOf(nodes[i]), left: box.left, top: box.top,
                  bottom: box.bottom, height: box.height,
                  size: parseFloat(style.fontSize), weight: parseInt(style.fontWeight)});
  }
  var parents = lists.map(listOf);
  var out = document.createElement("pre");
  out.id = "layout";
  out.textContent = JSON.stringify({records: records, parents: parents});
  document.body.appendChild(out);
})();
</script>
"""


def chromium_command(user_data_dir, *extra):
    """Chromium as the other browser tests start it, in a window tall
    enough for a tree eight deep."""
    return browser_test.chromium_command(user_data_dir, "--no-first-run",
                                         "--window-size=1024,4000", *extra)


def make_document(sorv, sample, work, lists):
    os.makedirs(work)
    for frame in ("sorv_hdr.htm", "sorv_ftr.htm"):
        shutil.copy(os.path.join(sample, frame), work)
    for name, text in lists.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    subprocess.run([sorv, "links.txt", "book.htm"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "book.htm"), "rb") as f:
        return f.read()


def parse_errors(document):
    """html5lib's parse errors and the encoding it found, or None without
    html5lib."""
    try:
        import html5lib
    except ImportError:
        return None
    parser = html5lib.HTMLParser()
    parser.parse(document)
    return parser.documentEncoding, [error[1] for error in parser.errors]


def measure(work, document, label):
    page = os.path.join(work, "measured.htm")
    with open(page, "wb") as f:
        f.write(document + MEASURE.encode("ascii"))
    command = chromium_command(os.path.join(work, "profile"), "--dump-dom",
                               "file://" + page)
    dom = browser_test.run_browser(command)
    found = re.search(r'<pre id="layout">(.*?)</pre>', dom, re.S)
    if not found:
        print("%s: the measuring script wrote nothing" % label)
        return None
    text = found.group(1).replace("&quot;", '"').replace("&lt;", "<").replace(
        "&gt;", ">").replace("&amp;", "&")
    return json.loads(text)


def check_layout(label, layout):
    records, parents = layout["records"], layout["parents"]
    failures = []
    links_of = {}
    for r in records:
        if r["tag"] == "A":
            links_of.setdefault(r["list"], []).append(r)
    depth_of = {}
    for index in range(len(parents)):
        depth, at = 1, parents[index]
        while at >= 0:
            depth, at = depth + 1, parents[at]
        depth_of[index] = depth
    if max(depth_of.values()) < 2:
        failures.append("no nested folder in the document")
    for index, parent in enumerate(parents):
        if parent < 0 or not links_of.get(index) or not links_of.get(parent):
            continue
        outer = max(r["left"] for r in links_of[parent])
        inner = min(r["left"] for r in links_of[index])
        print("%s: depth %d links at x=%.1f, depth %d links at x=%.1f (+%.1f)" % (
            label, depth_of[index], inner, depth_of[parent], outer, inner - outer))
        if inner - outer < MIN_INDENT:
            failures.append("depth %d links (x=%.1f) do not stand %.0f px right of "
                            "depth %d links (x=%.1f)" % (depth_of[index], inner, MIN_INDENT,
                                                         depth_of[parent], outer))
    link_size = max(r["size"] for r in records if r["tag"] == "A")
    for r in records:
        if r["tag"] == "H3" and (r["size"] < link_size or r["weight"] < 600):
            failures.append("heading %r is %.1fpx at weight %d, its links %.1fpx" % (
                r["text"], r["size"], r["weight"], link_size))
    headings = [r for r in records if r["tag"] == "H3" and r["text"]]
    if headings:
        print("%s: headings %.1fpx at weight %d, links %.1fpx" % (
            label, headings[0]["size"], headings[0]["weight"], link_size))
    previous = None
    for r in records:
        if r["tag"] == "H3" and r["height"] <= 0 and r["text"] == "":
            continue  # an empty heading takes no line
        if previous and r["top"] < previous["bottom"] - 0.5:
            failures.append("%s %r overlaps %s %r" % (r["tag"], r["text"], previous["tag"],
                                                       previous["text"]))
        previous = r
    for failure in failures:
        print("%s: %s" % (label, failure))
    return not failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    sorv, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if chromium_command("/nonexistent") is None:
        print("skipped: no Chromium")
        return SKIPPED
    sample_lists = {}
    for name in ("links.txt", "reference.txt", "formats.txt", "news.txt"):
        with open(os.path.join(sample, name), encoding="utf-8") as f:
            sample_lists[name] = f.read()
    ok = True
    with tempfile.TemporaryDirectory() as top:
        for label, lists in (("sample", sample_lists), ("deep tree", deep_tree())):
            work = os.path.join(top, label.replace(" ", "-"))
            document = make_document(sorv, sample, work, lists)
            parsed = parse_errors(document)
            if parsed is None:
                print("%s: parse check skipped, no html5lib" % label)
            else:
                encoding, errors = parsed
                if encoding != "utf-8" or errors:
                    print("%s: html5lib reads %s with errors %s" % (label, encoding, errors))
                    ok = False
            layout = measure(work, document, label)
            if layout is None or not check_layout(label, layout):
                ok = False
    print("the header shows the tree" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
