#!/usr/bin/env python3
"""Headless Firefox as judge of the round trip of a URL list tree.

  firefox_test.py SORV PARN

First leg: a tree of URL lists (folders eight lists deep, empty folders,
an empty title and an empty folder name, UTF-8, references, duplicate URLs,
one list included twice) goes through `sorv -ns` and is imported into a
fresh Firefox profile; the tree in its places.sqlite must be the tree of
the lists, as Firefox reads HTML text (references decoded, a bookmark's
title trimmed, an empty title stored as none).

Second leg: Firefox's own export of that profile is read back into a tree
of lists by `parn EXPORT out/links.txt -m -t` (one list file per folder),
`sorv -ns` turns that tree into a bookmark file again, and its import into
a second fresh profile must hold the same tree as the first.

Firefox is $FIREFOX, or firefox-esr or firefox on PATH. Exits 77 (skipped)
without one.
"""

import difflib
import html
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import firefox_bookmarks
except ImportError as error:  # a Python without its sqlite3 module
    print(f"skipped: {error}")
    sys.exit(77)

SKIPPED = 77


def link(title, url):
    return ("link", title, url)


def folder(title, children, file=None):
    return ("folder", title, children, file)


def nested(level):
    """Folders from list `level` down to the eighth list, one link each."""
    children = [link(f"Depth {level} link", f"https://deep.example.test/{level}")]
    if level == 4:
        children.append(folder("Empty at depth 4", []))
    if level < 8:
        children.append(folder(f"Depth {level + 1}", nested(level + 1)))
    return children


SHARED = [link("Shared one", "https://shared.example.test/1"),
          link("Shared two", "https://shared.example.test/2")]

# The lists as written by hand: titles are HTML text, so references stand
# as a user writes them, and so do the URLs' `&amp;`.
TREE = [
    link("Project home", "https://example.test/"),
    link("Fish &amp; chips &lt;fresh&gt; &quot;daily&quot; &#39;hot&#39;",
         "https://example.test/menu?fish=1&amp;chips=2"),
    link("Two  spaces, a&nbsp;no-break space and caf&eacute;", "https://example.test/spaces"),
    link("  padded title  ", "https://example.test/padded"),
    link("", "https://example.test/untitled"),
    link("Grüße, 日本語, Ελληνικά, ☺", "https://example.test/utf8/%C3%BC"),
    link("Duplicate", "https://example.test/same"),
    link("Duplicate", "https://example.test/same"),
    link("Same URL, another title", "https://example.test/same"),
    folder("Empty", []),
    folder("", [link("In a folder without a name", "https://example.test/nameless")]),
    folder("  Spaced  folder name  ", [link("Inside", "https://example.test/inside")]),
    folder("Deep", nested(2)),
    folder("Shared &amp; first", SHARED, "shared.txt"),
    folder("Shared again", SHARED, "shared.txt"),
    folder("Empty last", []),
]

# Lines that give nothing in the document: a comment, a placeholder.
IDLE_LINES = "to sort later\t#comment\r\nUnfinished\t#include=\r\n"


def write_lists(directory, items, name, counter):
    """Writes `items` as the URL list `name` and the lists of its folders."""
    lines = []
    for item in items:
        if item[0] == "link":
            lines.append(f"{item[1]}\t{item[2]}\r\n")
            continue
        _, title, children, file = item
        if file is None:
            counter[0] += 1
            file = f"list{counter[0]}.txt"
        lines.append(f"{title}\t#include={file}\r\n")
        write_lists(directory, children, file, counter)
    if name == "links.txt":
        lines.insert(3, IDLE_LINES)
    with open(os.path.join(directory, name), "w", encoding="utf-8", newline="") as f:
        f.write("".join(lines))


def as_firefox_reads(items):
    """The tree Firefox stores for `items`: HTML text decoded, a bookmark's
    title trimmed, an empty title or folder name stored as NULL."""
    tree = []
    for item in items:
        if item[0] == "link":
            title = html.unescape(item[1]).strip(" ")
            tree.append(("link", title or None, html.unescape(item[2])))
        else:
            title = html.unescape(item[1])
            tree.append(("folder", title or None, as_firefox_reads(item[2])))
    return tree


def count_folders(items):
    return sum(1 + count_folders(item[2]) for item in items if item[0] == "folder")


def outline(tree):
    """One line per item, indented by depth, for a readable difference."""
    lines = []

    def walk(items, depth):
        for item in items:
            if item[0] == "folder":
                lines.append(f"{'  ' * depth}folder {item[1]!r}")
                walk(item[2], depth + 1)
            else:
                lines.append(f"{'  ' * depth}{' '.join(repr(part) for part in item)}")

    for root in sorted(tree):
        lines.append(f"{root}:")
        walk(tree[root] or [], 1)
    return lines


def same_tree(label, expected, found):
    if expected == found:
        print(f"{label}: the trees are the same")
        return True
    diff = difflib.unified_diff(outline(expected), outline(found), "expected", "found",
                                lineterm="")
    print(f"{label}: the trees differ\n" + "\n".join(diff))
    return False


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, timeout=60)
    if result.returncode != 0:
        print(f"{' '.join(command)} in {cwd}: status {result.returncode}\n"
              f"{result.stdout.decode('utf-8', 'replace')}")
    return result.returncode == 0


def import_file(path, work, label):
    try:
        return firefox_bookmarks.import_and_export(path, work)
    except firefox_bookmarks.FirefoxError as error:
        print(f"{label}: {error}")
        return None, None


def first_leg(sorv, work):
    """The lists -> sorv -ns -> Firefox. Returns (passed, tree, export)."""
    write_lists(work, TREE, "links.txt", [0])
    if not run([sorv, "links.txt", "book.htm", "-ns"], work):
        return False, None, None
    tree, export = import_file(os.path.join(work, "book.htm"), work, "first import")
    if tree is None:
        return False, None, None
    expected = {"menu": as_firefox_reads(TREE), "toolbar": [], "unfiled": []}
    return same_tree("the lists, imported by Firefox", expected, tree), tree, export


def second_leg(sorv, parn, work, first_tree, export):
    """Firefox's export -> parn -m -t -> sorv -ns -> Firefox again."""
    with open(os.path.join(work, "export.html"), "w", encoding="utf-8", newline="") as f:
        f.write(export)
    out = os.path.join(work, "out")
    os.mkdir(out)
    if not run([parn, "export.html", os.path.join("out", "links.txt"), "-m", "-t"], work):
        return False
    folders = count_folders(first_tree["menu"])
    expected_files = ["links.txt"] + [f"links-{number}.txt" for number in range(1, folders + 1)]
    if sorted(os.listdir(out)) != sorted(expected_files):
        print(f"parn -m -t: out/ holds {sorted(os.listdir(out))}, "
              f"not links.txt and one list for each of the {folders} folders")
        return False
    if not run([sorv, "links.txt", "book.htm", "-ns"], out):
        return False
    tree, _ = import_file(os.path.join(out, "book.htm"), work, "second import")
    if tree is None:
        return False
    return same_tree("Firefox's export, read by parn -t, imported again", first_tree, tree)


def main():
    if len(sys.argv) != 3:
        print("usage: firefox_test.py SORV PARN", file=sys.stderr)
        return 2
    if not firefox_bookmarks.find_firefox():
        print("skipped: no Firefox (firefox-esr or firefox on PATH, or $FIREFOX)")
        return SKIPPED
    sorv, parn = (os.path.abspath(program) for program in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="firefox_round_trip_") as work:
        passed, tree, export = first_leg(sorv, work)
        if tree is None:
            return 1
        passed = second_leg(sorv, parn, work, tree, export) and passed
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
