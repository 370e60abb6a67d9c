#!/usr/bin/env python3
"""The whole bookmark through the list tree, judged by Firefox and Chromium.

  whole_bookmarks_test.py SORV PARN [--keep DIRECTORY]

A set of bookmarks is made inside Firefox (bookmark_kinds.make_set():
folders four deep in the menu, the toolbar and Other Bookmarks, separators,
tags, keywords, charsets, favicons, add and modified dates) and Firefox
exports it. Firefox's own round trip is that export imported into a fresh
profile; Chromium's own is the export imported on a fresh Chromium
profile's first run. Ours is the export taken through
`parn export.html tree/links.txt -m -t` and `sorv links.txt ../ours.html -ns`
(run in tree/), imported the same two ways.

The table shows, kind by kind, how much of the set each import kept. The
test passes when ours keeps as much as Firefox's own round trip in Firefox
and as much as Chromium's import of Firefox's export in Chromium. Without
Chromium, or where it cannot be made to import a file, Firefox alone judges.

--keep copies the export, the tree and ours.html to DIRECTORY. Firefox is
$FIREFOX, or firefox-esr or firefox on PATH; exits 77 (skipped) without one.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import bookmark_kinds
except ImportError as error:  # a Python without its sqlite3 module
    print(f"skipped: {error}")
    sys.exit(77)
import firefox_bookmarks

SKIPPED = 77
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata",
                       "firefox_export.html")
COLUMNS = ["kind", "Firefox's own", "ours into Firefox", "Chromium's own", "ours into Chromium"]


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, timeout=60)
    output = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0:
        print(f"{' '.join(command)} in {cwd}: status {result.returncode}\n{output}")
    return result.returncode == 0


def ours(sorv, parn, work):
    """Firefox's export through parn -m -t and sorv -ns; the path of the
    bookmark file, or None."""
    os.mkdir(os.path.join(work, "tree"))
    if not run([parn, "export.html", os.path.join("tree", "links.txt"), "-m", "-t"], work):
        return None
    # sorv finds the include files from the directory it runs in.
    if not run([sorv, "links.txt", os.path.join("..", "ours.html"), "-ns"],
               os.path.join(work, "tree")):
        return None
    return os.path.join(work, "ours.html")


def cell(rows, index):
    if rows is None:
        return "-"
    _, kept, of = rows[index]
    return f"{kept}/{of}"


def table(columns):
    """The rows of the four imports side by side, a mark on every cell
    where ours keeps less than the browser's own; returns (text, passed)."""
    firefox_own, firefox_ours, chromium_own, chromium_ours = columns
    lines = ["| " + " | ".join(COLUMNS) + " |", "|" + "---|" * len(COLUMNS)]
    passed = True
    for index, (kind, _, _) in enumerate(firefox_own):
        cells = [kind, cell(firefox_own, index), cell(firefox_ours, index),
                 cell(chromium_own, index), cell(chromium_ours, index)]
        for own, mine, at in ((firefox_own, firefox_ours, 2), (chromium_own, chromium_ours, 4)):
            if own is None:
                continue
            if mine is None or mine[index][1] < own[index][1]:
                cells[at] += " (short)"
                passed = False
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines), passed


def note_fixture(export):
    """Says whether this Firefox still writes the committed export."""
    try:
        with open(export, "rb") as made, open(FIXTURE, "rb") as kept:
            same = made.read() == kept.read()
    except OSError:
        return
    print(f"Firefox's export {'equals' if same else 'differs from'} {FIXTURE}")


def measure(sorv, parn, work):
    plan = bookmark_kinds.planned(bookmark_kinds.make_set())
    export = os.path.join(work, "export.html")
    made = bookmark_kinds.make_in_firefox(work, export)
    missing = bookmark_kinds.differences(plan, made)
    if missing:
        print("the set was not made as planned:\n  " + "\n  ".join(missing))
        return False
    note_fixture(export)
    book = ours(sorv, parn, work)
    firefox_own = bookmark_kinds.kinds(plan, bookmark_kinds.import_into_firefox(export, work))
    firefox_ours = None
    if book:
        firefox_ours = bookmark_kinds.kinds(plan, bookmark_kinds.import_into_firefox(book, work))
    chromium_own = chromium_ours = None
    found = bookmark_kinds.import_into_chromium(export, work)
    if found is None:
        print("Chromium not measured: it cannot import a file here")
    else:
        chromium_own = bookmark_kinds.kinds(plan, found)
        if book:
            chromium_ours = bookmark_kinds.kinds(plan, bookmark_kinds.import_into_chromium(book, work))
    text, passed = table([firefox_own, firefox_ours, chromium_own, chromium_ours])
    print(f"What each import kept of the set made in Firefox "
          f"(ours: the export through parn -m -t and sorv -ns):\n{text}")
    if not passed:
        print("ours keeps less than the browsers' own round trips where marked (short)")
    return passed and book is not None


def main():
    arguments = sys.argv[1:]
    keep = None
    if len(arguments) == 4 and arguments[2] == "--keep":
        keep = os.path.abspath(arguments[3])
        arguments = arguments[:2]
    if len(arguments) != 2:
        print("usage: whole_bookmarks_test.py SORV PARN [--keep DIRECTORY]", file=sys.stderr)
        return 2
    if not firefox_bookmarks.find_firefox():
        print("skipped: no Firefox (firefox-esr or firefox on PATH, or $FIREFOX)")
        return SKIPPED
    sorv, parn = (os.path.abspath(program) for program in arguments)
    with tempfile.TemporaryDirectory(prefix="whole_bookmarks_") as work:
        try:
            passed = measure(sorv, parn, work)
        except (firefox_bookmarks.FirefoxError, OSError, ValueError, KeyError) as error:
            print(f"the measurement failed: {error}")
            passed = False
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in ("export.html", "ours.html", "tree"):
                source = os.path.join(work, name)
                if os.path.isdir(source):
                    shutil.copytree(source, os.path.join(keep, name), dirs_exist_ok=True)
                elif os.path.isfile(source):
                    shutil.copyfile(source, os.path.join(keep, name))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
