#!/usr/bin/env python3
"""Every command the README and the manuals' EXAMPLES show is run, and what
they show it print or write is compared byte for byte.

  documented_commands_test.py PARN SORV SOURCE_DIR

How the documents are read:

- README.md: an indented code block is a shell session when its lines
  begin with "$ ": each "$ " line is a command, and the lines after it, up
  to the next command or the block's end, are exactly what it prints on
  standard output. A block without "$ " lines builds, installs or tests the
  project itself; each such block is named in SETUP_BLOCKS and not run here.
  In the README "<TAB>" stands for a TAB.
- The manuals: each .EX/.EE block of the EXAMPLES section is such a session,
  with groff's escapes read as groff prints them, and a line ending in a
  backslash going on on the next line, as in the shell.
- A fenced block in the README shows a file: the one named last in the
  paragraph just before it when that ends "`NAME`:", or the one FILE_BLOCKS
  names for a phrase of that paragraph. A file the user has, and that is not
  there yet, is written from the block (so is the file of "$ cat NAME" when
  NAME is not there yet); one that is there must hold what the block shows.
  A block whose last line is "..." shows the beginning of its file. Fenced
  blocks that show no file are named in NOT_FILES.
- What the programs print and write ends each line in CR LF, as the
  documents say; a file the user has and writes has the line ends the block
  shows (LF).
- Each document's commands run in order, each in a shell of its own (so a
  "cd" holds for its own line only), in one temporary directory per document
  that holds what the document says the user has: the sample for the
  README, and the files of USER_FILES. The built parn and sorv are first on
  PATH. A command must end with status 0 and write nothing on standard
  error; where no output is shown, its standard output is not compared, and
  EXPECTED_FILES gives the files the text says it writes (removed before
  the command runs, so that they must be of its writing).

KNOWN_DIFFERENCES lists the commands that do not do today what the
documents show, each with the reason; the test passes while they differ and
fails as soon as one of them does what it shows (take it out of the table
then), or is no longer in the documents.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 60

# Commands that do not do today what the documents show them do, with why.
# Keys are (document, command as the document shows it).
KNOWN_DIFFERENCES = {
    ("README.md", "parn guide.html guide.txt -m -t -b https://docs.example.org/guide/ -l"):
        "parn takes its options only in the order -m -b BASE -t -l: after -t, "
        "-b BASE and -l are not read, so the URLs stay relative and no "
        "include.log is written",
}

# README blocks without "$ ": they build, install, test, fuzz or benchmark
# the project itself, and are run by the CI, not here. Keyed by first line.
SETUP_BLOCKS = {
    "cmake -S . -B build && cmake --build build --target sample",
    'cmake -S . -B build && cmake --build build -j"$(nproc)" && ctest --test-dir build'
    " --output-on-failure",
    "cmake --install build --prefix ~/.local",
    "cmake -S . -B build-asan -DBOOKMARK_TOOLS_SANITIZE=ON && cmake --build build-asan -j"
    " && ctest --test-dir build-asan",
    "mkdir -p fuzz-work && build-fuzz/parn_run_fuzzer -max_total_time=3600"
    " -artifact_prefix=$PWD/fuzz-work/ fuzz-work fuzz/corpus/parn_run",
}

# Fenced README blocks whose paragraph does not end "`NAME`:": a phrase of
# that paragraph, the file the block shows, and how: "file" (the whole file),
# "framed" (the document between the sample's header and footer).
FILE_BLOCKS = {
    "The list as it comes out": ("extracted.txt", "file"),
    "is the header's text, this list block and the footer's text": ("bookmarks.htm", "framed"),
}

# Fenced README blocks that show no file, by a phrase of their paragraph.
NOT_FILES = {
    "## Layout",
    "keeps that in a third field after a second TAB",
}

# A browser's export, as the tree examples say the user has one: the folders
# and links their listings show, and more inside (a separator, a folder the
# listing does not open).
BOOKMARKS_HTML = """<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>

<DL><p>
    <DT><H3 ADD_DATE="1700000000" LAST_MODIFIED="1700000001">Travel</H3>
    <DL><p>
        <DT><A HREF="https://trains.example/" ADD_DATE="1700000000">Trains</A>
        <DT><H3 ADD_DATE="1700000000">Maps</H3>
        <DL><p>
            <DT><A HREF="https://maps.example/world">World</A>
        </DL><p>
    </DL><p>
    <HR>
    <DT><A HREF="https://www.debian.org/" ADD_DATE="1700000000">Debian</A>
    <DT><H3 ADD_DATE="1700000000" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="https://news.example/">News</A>
    </DL><p>
</DL>
"""

# A guide in today's style, for the examples that read one with -b: links
# before the first heading, an <h4> right under an <h2>, relative URLs.
GUIDE_HTML = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>The guide</title></head>
<body>
<p><a href="index.html">Contents</a></p>
<h2>Install</h2>
<p><a href="install/debian.html">On Debian</a></p>
<h4>From source</h4>
<p><a href="install/source.html#build">Building</a></p>
<h2>Use</h2>
<p><a href="../faq.html">Questions</a></p>
</body></html>
"""

# The page sorv(1)'s example reads, as its listing shows it.
NEWS_PAGE = """<P><A HREF="index.htm">Project home</A></P>
<H2>News</H2>
<P><A HREF="news/release.htm">Release notes</A></P>
"""

# What each document says the user has, besides the README's sample.
USER_FILES = {
    "README.md": {"bookmarks.html": BOOKMARKS_HTML, "guide.html": GUIDE_HTML},
    "link_extractor/parn.1": {"bookmarks.html": BOOKMARKS_HTML, "guide.html": GUIDE_HTML},
    "bookmark_maker/sorv.1": {"page.htm": NEWS_PAGE},
}

# The edits the text between two commands tells the user to make, written
# before the command: (document, command) -> {file: content}.
EDITS = {
    ("bookmark_maker/sorv.1", 'sorv links.txt book.htm -ns "Ann Smith"'): {
        "news.txt": "Release notes\tnews/release.htm\n",
        "links.txt": "Project home\tindex.htm\nNews\t#include=news.txt\n",
    },
}


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


GUIDE_TREE = {
    "guide-1.txt": crlf("On Debian\thttps://docs.example.org/guide/install/debian.html",
                        "From source\t#include=guide-2.txt"),
    "guide-2.txt": crlf("Building\thttps://docs.example.org/guide/install/source.html#build"),
    "guide-3.txt": crlf("Questions\thttps://docs.example.org/faq.html"),
}

# Files a command writes that the text describes but does not list:
# (document, command) -> {file: content}.
EXPECTED_FILES = {
    ("README.md", "parn guide.html guide.txt -m -t -b https://docs.example.org/guide/ -l"): dict(
        GUIDE_TREE,
        **{"guide.txt": crlf("Contents\thttps://docs.example.org/guide/index.html",
                             "Install\t#include=guide-1.txt",
                             "Use\t#include=guide-3.txt"),
           "include.log": crlf("Install\t#include=guide-1.txt",
                               "From source\t#include=guide-2.txt",
                               "Use\t#include=guide-3.txt")}),
    ("link_extractor/parn.1", "parn guide.html g.txt -m -b https://docs.example.org/guide/"): {
        "g.txt": crlf("Contents\thttps://docs.example.org/guide/index.html",
                      "Install\t#include=",
                      "On Debian\thttps://docs.example.org/guide/install/debian.html",
                      "From source\t#include=",
                      "Building\thttps://docs.example.org/guide/install/source.html#build",
                      "Use\t#include=",
                      "Questions\thttps://docs.example.org/faq.html"),
    },
}

# The commands that read what only some machines have; skipped elsewhere.
NEEDS = {
    "/usr/share/doc/libffi8/html/index.html":
        "libffi's manual (Debian's libffi8 package installs it)",
}


class Step:
    """One thing a document shows: a command and the lines it prints, or a
    file and its lines."""

    def __init__(self, document, kind, text, lines, where, how="file", partial=False,
                 line_end=b"\n"):
        self.document, self.kind, self.text, self.lines = document, kind, text, lines
        self.where, self.how, self.partial, self.line_end = where, how, partial, line_end


class Problems:
    def __init__(self):
        self.list = []

    def add(self, where, message):
        self.list.append("%s: %s" % (where, message))


def readme_steps(path, problems):
    document = "README.md"
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    steps = []
    i = 0
    paragraph = []  # the last paragraph of text, over the blank lines after it
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            start = i
            i += 1
            block = []
            while i < len(lines) and not lines[i].startswith("```"):
                block.append(lines[i].replace("<TAB>", "\t"))
                i += 1
            i += 1
            where = "%s:%d" % (document, start + 1)
            steps.extend(fenced_step(document, paragraph, block, where, problems))
            paragraph = []
            continue
        if line.startswith("    ") and (i == 0 or lines[i - 1].strip() == ""):
            start = i
            block = []
            while i < len(lines) and lines[i].startswith("    "):
                block.append(lines[i][4:].replace("<TAB>", "\t"))
                i += 1
            where = "%s:%d" % (document, start + 1)
            if not block[0].startswith("$ "):
                if block[0] not in SETUP_BLOCKS:
                    problems.add(where, "a code block that is neither a session nor in "
                                 "SETUP_BLOCKS: %r" % block[0])
                continue
            steps.extend(session_steps(document, block, start + 1))
            paragraph = []
            continue
        if line.strip() != "":
            if i > 0 and lines[i - 1].strip() == "":
                paragraph = []
            paragraph.append(line)
        i += 1
    return steps


def fenced_step(document, paragraph, block, where, problems):
    text = " ".join(paragraph)
    if any(phrase in text for phrase in NOT_FILES):
        return []
    named = re.search(r"`([^`]+)`:$", text)
    if named:
        name, how = named.group(1), "file"
        if name.startswith("sample/"):
            name = name[len("sample/"):]
    else:
        found = [value for phrase, value in FILE_BLOCKS.items() if phrase in text]
        if not found:
            problems.add(where, "a fenced block that names no file, and is in neither "
                         "FILE_BLOCKS nor NOT_FILES")
            return []
        name, how = found[0]
    partial = bool(block) and block[-1] == "..."
    if partial:
        block = block[:-1]
    line_end = b"\r\n" if "CR LF" in text or how == "framed" else b"\n"
    return [Step(document, "file", name, block, where, how, partial, line_end)]


def session_steps(document, block, first_line):
    """The commands of one session and the lines each prints."""
    steps = []
    for offset, line in enumerate(block):
        where = "%s:%d" % (document, first_line + offset)
        if line.startswith("$ "):
            steps.append(Step(document, "command", line[2:], [], where, line_end=b"\r\n"))
        elif steps and steps[-1].text.endswith("\\") and not steps[-1].lines:
            steps[-1].text = steps[-1].text[:-1].rstrip() + " " + line.strip()
        else:
            steps[-1].lines.append(line)
    return steps


GROFF_ESCAPES = [("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\(rs", "\\"), ("\\&", ""),
                 ("\\e", "\\"), ("\\fB", ""), ("\\fI", ""), ("\\fR", ""), ("\\fP", "")]


def groff_text(line):
    out = ""
    i = 0
    while i < len(line):
        for escape, text in GROFF_ESCAPES:
            if line.startswith(escape, i):
                out += text
                i += len(escape)
                break
        else:
            out += line[i]
            i += 1
    return out


def manual_steps(path, document, problems):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    steps = []
    in_examples = False
    block = None
    for number, line in enumerate(lines, 1):
        if line.startswith(".SH"):
            in_examples = line.strip() == ".SH EXAMPLES"
            continue
        if not in_examples:
            continue
        if line.startswith(".EX"):
            block, first = [], number + 1
        elif line.startswith(".EE"):
            if block and block[0].startswith("$ "):
                steps.extend(session_steps(document, block, first))
            elif block:
                problems.add("%s:%d" % (document, first), "an example that is no session")
            block = None
        elif block is not None and not line.startswith("."):
            block.append(groff_text(line))
    if not steps:
        problems.add(document, "no EXAMPLES session found")
    return steps


def with_line_ends(lines, line_end):
    return b"".join(line.encode("utf-8") + line_end for line in lines)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def first_difference(expected, found):
    for i, (a, b) in enumerate(zip(expected, found)):
        if a != b:
            return "at byte %d: shown %r, found %r" % (i, expected[i:i + 40], found[i:i + 40])
    return "shown %d bytes, found %d: %r" % (len(expected), len(found),
                                             (found[len(expected):] or expected[len(found):])[:60])


def check_file(step, work):
    """None when the file holds what the step shows, else what differs."""
    path = os.path.join(work, step.text)
    shown = with_line_ends(step.lines, step.line_end)
    if not os.path.exists(path):
        if step.how != "file" or step.partial:
            return "%s is not there" % step.text
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(shown)
        return None
    with open(path, "rb") as f:
        found = f.read()
    if step.how == "framed":
        shown = (read_text(os.path.join(work, "sorv_hdr.htm")) + shown
                 + read_text(os.path.join(work, "sorv_ftr.htm")))
    if step.partial:
        found = found[:len(shown)]
    if found != shown:
        return "%s: %s" % (step.text, first_difference(shown, found))
    return None


def run_command(step, work, path_dirs):
    """None when the command does what the step shows, else what differs."""
    cat = re.fullmatch(r"cat (\S+)", step.text)
    if cat and not os.path.exists(os.path.join(work, cat.group(1))) and step.lines:
        # The listing of a file the user has: make it.
        with open(os.path.join(work, cat.group(1)), "wb") as f:
            f.write(with_line_ends(step.lines, b"\n"))
        return None
    for name, content in EDITS.get((step.document, step.text), {}).items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(content)
    # What the command is to write must be of its writing, not left by an
    # earlier one.
    for name in EXPECTED_FILES.get((step.document, step.text), {}):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    # A user who keeps the bookmarks in git has told git who they are.
    env = dict(os.environ, PATH=os.pathsep.join(path_dirs + [os.environ.get("PATH", "")]),
               LC_ALL="C", GIT_AUTHOR_NAME="Ann Smith", GIT_AUTHOR_EMAIL="ann@example.org",
               GIT_COMMITTER_NAME="Ann Smith", GIT_COMMITTER_EMAIL="ann@example.org")
    result = subprocess.run(["bash", "-c", step.text], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=TIMEOUT_SECONDS)
    differences = []
    if result.returncode != 0:
        differences.append("status %d" % result.returncode)
    if result.stderr:
        differences.append("standard error %r" % result.stderr[:300])
    if step.lines:
        shown = with_line_ends(step.lines, step.line_end)
        if result.stdout != shown:
            differences.append("standard output " + first_difference(shown, result.stdout))
    for name, content in EXPECTED_FILES.get((step.document, step.text), {}).items():
        path = os.path.join(work, name)
        if not os.path.exists(path):
            differences.append("%s is not written" % name)
            continue
        with open(path, "rb") as f:
            found = f.read()
        if found != content:
            differences.append("%s: %s" % (name, first_difference(content, found)))
    return "; ".join(differences) or None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    parn, sorv, source = (os.path.abspath(a) for a in sys.argv[1:])
    problems = Problems()
    documents = [
        ("README.md", readme_steps(os.path.join(source, "README.md"), problems)),
        ("link_extractor/parn.1",
         manual_steps(os.path.join(source, "link_extractor/parn.1"), "link_extractor/parn.1",
                      problems)),
        ("bookmark_maker/sorv.1",
         manual_steps(os.path.join(source, "bookmark_maker/sorv.1"), "bookmark_maker/sorv.1",
                      problems)),
    ]
    seen = set()
    counts = {"run": 0, "known": 0, "skipped": 0}
    with tempfile.TemporaryDirectory() as top:
        programs = os.path.join(top, "bin")
        os.makedirs(programs)
        os.symlink(parn, os.path.join(programs, "parn"))
        os.symlink(sorv, os.path.join(programs, "sorv"))
        for index, (document, steps) in enumerate(documents):
            work = os.path.join(top, "doc%d" % index)
            if document == "README.md":
                shutil.copytree(os.path.join(source, "sample"), work)
            else:
                os.makedirs(work)
            for name, content in USER_FILES.get(document, {}).items():
                with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                    f.write(content)
            for step in steps:
                missing = [why for need, why in NEEDS.items() if need in step.text
                           and not os.path.exists(need)]
                if missing:
                    print("%s: skipped, needs %s: %s" % (step.where, missing[0], step.text))
                    counts["skipped"] += 1
                    continue
                if step.kind == "file":
                    difference = check_file(step, work)
                else:
                    difference = run_command(step, work, [programs])
                key = (document, step.text)
                counts["run"] += 1
                if key in KNOWN_DIFFERENCES:
                    seen.add(key)
                    if difference:
                        counts["known"] += 1
                        print("%s: known difference: %s\n    because %s\n    found %s" % (
                            step.where, step.text, KNOWN_DIFFERENCES[key], difference))
                    else:
                        problems.add(step.where, "does what the document shows now; take it "
                                     "out of KNOWN_DIFFERENCES: " + step.text)
                elif difference:
                    problems.add(step.where, "%s %s: %s" % (step.kind, step.text, difference))
                else:
                    print("%s: ok: %s" % (step.where, step.text))
    for key in KNOWN_DIFFERENCES:
        if key not in seen:
            problems.add(key[0], "KNOWN_DIFFERENCES names a command the document does not "
                         "show: " + key[1])
    for key in list(EDITS) + list(EXPECTED_FILES):
        if not any(key == (document, step.text) for document, steps in documents
                   for step in steps):
            problems.add(key[0], "a table names a command the document does not show: "
                         + key[1])
    for problem in problems.list:
        print("FAILED " + problem)
    print("%d shown commands and files checked, %d known differences, %d skipped" % (
        counts["run"], counts["known"], counts["skipped"]))
    return 1 if problems.list else 0


if __name__ == "__main__":
    sys.exit(main())
