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

Chromium, where it can import a file on its first run, judges both legs
too: its importer keeps white space as written and decodes only the five
references of markup, but drops empty folders. The bookmark file of the
first leg must give it the tree of the lists, and that of the second leg
the tree it finds in Firefox's export.

Firefox is $FIREFOX, or firefox-esr or firefox on PATH. Exits 77 (skipped)
without one.
"""

import difflib
import html
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test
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


MARKUP_REFERENCES = (("&lt;", "<"), ("&gt;", ">"), ("&quot;", '"'), ("&#39;", "'"),
                     ("&amp;", "&"))


def as_chromium_reads(items):
    """The tree Chromium stores for `items`: the five references of markup
    decoded, nothing trimmed, empty folders left out."""
    def decoded(text):
        for reference, character in MARKUP_REFERENCES:
            text = text.replace(reference, character)
        return text

    tree = []
    for item in items:
        if item[0] == "link":
            tree.append(("link", decoded(item[1]), decoded(item[2])))
        elif item[2]:
            tree.append(("folder", decoded(item[1]), as_chromium_reads(item[2])))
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


def chromium_import(book, work):
    """The bookmark bar of a fresh Chromium profile that imported `book` on
    its first run (the file Chromium's initial preferences name, mounted
    over in a private mount namespace), or None where that cannot be done."""
    try:
        with open("/etc/chromium/master_preferences", encoding="utf-8") as f:
            target = json.load(f)["distribution"]["import_bookmarks_from_file"]
    except (OSError, KeyError, ValueError):
        return None
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work)
    command = browser_test.chromium_command(profile, "--force-first-run", "--dump-dom",
                                            "about:blank")
    if (command is None or not os.path.isfile(target) or not shutil.which("unshare")
            or subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode):
        return None
    browser_test.run_browser(["unshare", "-m", "sh", "-c",
                              'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", book,
                              target] + command)
    try:
        with open(os.path.join(profile, "Default", "Bookmarks"), encoding="utf-8") as f:
            bar = json.load(f)["roots"]["bookmark_bar"]
    except (OSError, KeyError, ValueError) as error:
        return {"no bookmarks stored": str(error)}
    return {"bookmark_bar": browser_test.bookmark_tree(bar.get("children", []))}


def chromium_judges(label, book, work, expected):
    """Chromium's tree of `book` against `expected`, a bookmark bar or a
    bookmark file whose import gives the expected bar; None: no judge."""
    found = chromium_import(book, work)
    if found is None:
        print(f"{label}: not judged, Chromium cannot import a file here")
        return None
    if isinstance(expected, str):
        expected = chromium_import(expected, work)
    return same_tree(label, expected, found)


def first_leg(sorv, work):
    """The lists -> sorv -ns -> Firefox, and Chromium. Returns (passed,
    Firefox's tree, its export)."""
    write_lists(work, TREE, "links.txt", [0])
    if not run([sorv, "links.txt", "book.htm", "-ns"], work):
        return False, None, None
    book = os.path.join(work, "book.htm")
    chromium = chromium_judges("the lists, imported by Chromium", book, work,
                               {"bookmark_bar": as_chromium_reads(TREE)})
    tree, export = import_file(book, work, "first import")
    if tree is None:
        return False, None, None
    expected = {"menu": as_firefox_reads(TREE), "toolbar": [], "unfiled": []}
    passed = same_tree("the lists, imported by Firefox", expected, tree)
    return passed and chromium is not False, tree, export


def second_leg(sorv, parn, work, first_tree, export):
    """Firefox's export -> parn -m -t -> sorv -ns -> Firefox again, and
    Chromium, which must find in it what it finds in the export."""
    exported = os.path.join(work, "export.html")
    with open(exported, "w", encoding="utf-8", newline="") as f:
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
    book = os.path.join(out, "book.htm")
    chromium = chromium_judges("Firefox's export, read by parn -t, imported by Chromium", book,
                               work, exported)
    tree, _ = import_file(book, work, "second import")
    if tree is None:
        return False
    passed = same_tree("Firefox's export, read by parn -t, imported by Firefox", first_tree, tree)
    return passed and chromium is not False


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
