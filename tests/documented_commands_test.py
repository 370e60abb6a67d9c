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

- A whole command written in the text (a README code span, a manual's bold
  or italic span: `parn page.htm -m out.txt`) runs too, where it stands
  among the sessions, in the same directory; INLINE_COMMANDS says what the
  sentence around it says it does (its status, the messages the paragraph
  shows, which must still be there word for word, the files it writes or
  leaves), and a whole command that INLINE_COMMANDS does not know fails the
  test. Synopses and fragments (`parn -m -t`) are told apart by the rules
  above INLINE_COMMANDS and are not run.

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
# Keys are (document, command as the document shows it). Empty: every
# command does what it shows.
KNOWN_DIFFERENCES = {}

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


def run_shell(text, work, path_dirs):
    """The result of a command line run by bash in work, the built programs
    first on PATH."""
    # A user who keeps the bookmarks in git has told git who they are.
    env = dict(os.environ, PATH=os.pathsep.join(path_dirs + [os.environ.get("PATH", "")]),
               LC_ALL="C", GIT_AUTHOR_NAME="Ann Smith", GIT_AUTHOR_EMAIL="ann@example.org",
               GIT_COMMITTER_NAME="Ann Smith", GIT_COMMITTER_EMAIL="ann@example.org")
    return subprocess.run(["bash", "-c", text], cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=TIMEOUT_SECONDS)


def file_bytes(path):
    """What the file holds, or None when there is none."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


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
    result = run_shell(step.text, work, path_dirs)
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


# Inline commands: a code span of the README's text, or a bold or italic
# span of a manual's text, that begins with "parn " or "sorv " is one of:
#
# - a synopsis, when it holds "[" or a "|" before an option ("| -"): the
#   form of a command line, not a command (`sorv URLlist outfile [-ns
#   [username]]`, "parn --help | --version");
# - a fragment, when it holds "..." or names no file: every word after the
#   program's name is an option word, one that begins with "-" and is not
#   "-" itself (`parn -m -t`, `sorv -ns`), except "--help", "-h" or
#   "--version" alone, which are whole commands;
# - a text the program prints, when NOT_COMMANDS names it;
# - else a whole command, which INLINE_COMMANDS must know: it is run where
#   it stands among the document's sessions, in the same directory, and
#   must do what the sentence around it says.

NOT_COMMANDS = {
    "sorv (bookmark maker)": "the first field of sorv's banner",
}


class Inline:
    """What the sentence around an inline command says it does.

    status     its exit status
    shown      messages the paragraph holding the command shows, word for
               word; each must be in that paragraph and be a whole line of
               the command's standard output or standard error
    out        every line of standard output, or None: not compared
    out_starts the beginnings of lines of standard output, in their order
    err        every line of standard error
    writes     file -> its bytes, or the lines it holds in that order
               (removed before the command runs)
    lacks      file -> lines it must not hold
    kept       files the command must leave as they were (and a file that
               was not there must not be there after it)
    given      file -> text: what the sentence takes the user to have,
               written before the command and removed after it
    needs      a file only some machines have; skipped elsewhere
    """

    def __init__(self, status, shown=(), out=None, out_starts=(), err=(), writes=None,
                 lacks=None, kept=(), given=None, needs=None):
        self.status, self.shown, self.out, self.out_starts = status, shown, out, out_starts
        self.err, self.writes, self.lacks, self.kept = err, writes or {}, lacks or {}, kept
        self.given, self.needs = given or {}, needs


BANNER = "sorv (bookmark maker)\t0.01test release\tbookmark tools"
SORV_USAGE = [BANNER, "usage:\tsorv [URLlist] [outfile] [-ns [username]])",
              "\tsorv --help | --version"]
PARN_USAGE = ["usage:\tparn [infile] [outfile] [-m [-b base] [-t]] [-l [filename]]",
              "\tparn --help | --version"]
NETSCAPE_START = ["<!DOCTYPE NETSCAPE-Bookmark-file-1>"]

# The sample page's links, as sorv writes them in plain mode.
SAMPLE_LINKS = [
    '<DL><P>',
    ' <DT><A HREF="index.htm">Project home</A>',
    ' <DT><A HREF="man/index.htm">Manual pages</A>',
    ' <DT><A HREF="man/usage.htm">Command line</A>',
    ' <DT><A HREF="formats/url-list.htm">URL list format</A>',
    ' <DT><A HREF="formats/netscape.htm">Netscape bookmark file</A>',
    ' <DT><A HREF="news/release.htm">Release notes</A>',
    ' <DT><A HREF="news/archive.htm">Mailing list archive</A>',
    '</DL><P>',
]

# A tree of two lists in a folder of its own.
SMALL_TREE = {
    "tree/links.txt": "Travel\t#include=links-1.txt\n",
    "tree/links-1.txt": "Trains\thttps://trains.example/\n",
}

# Keys are (document, command as the document shows it).
INLINE_COMMANDS = {
    # "`parn --help` says what it does, each option on a line, two worked
    # examples and where the manual is"
    ("README.md", "parn --help"): Inline(
        0, out_starts=["usage:\tparn infile outfile [-m] [-b BASE] [-t] [-l [filename]]",
                       "parn reads the HTML page", "  -m ", "  -b BASE ", "  -t ",
                       "  -l [filename] ", "  -h, --help ", "  --version ", "Examples:",
                       "  parn ", "  sorv ", "  mkdir tree && parn ", "  sorv ",
                       "The manual: man parn"]),
    # "-" as parn's output and sorv's input; the messages of the program
    # whose output is "-" go to standard error (parn has none).
    ("README.md", "parn page.htm - | sorv - book.htm"): Inline(
        0, out=[BANNER, "header: enable", "(1) -: processing...", "(1) -: done!",
                "footer: enable"],
        writes={"book.htm": SAMPLE_LINKS}),
    # "writes a Netscape bookmark file instead (the #html line is then
    # reported as `line #4: error` and left out)"
    ("README.md", 'sorv links.txt book.htm -ns "Ann Smith"'): Inline(
        0, shown=["line #4: error"],
        out=[BANNER, "Netscape's bookmark mode enabled.", "(1) links.txt: processing...",
             "(2) reference.txt: processing...", "(3) formats.txt: processing...",
             "(3) formats.txt: done!", "(2) reference.txt: done!", "line #4: error",
             "(2) news.txt: processing...", "(2) news.txt: done!",
             "(1) links.txt: done!"],
        err=["sorv: links.txt:4: #html is not written in a Netscape bookmark file (-ns)",
             "sorv: 1 line was left out of the document"],
        writes={"book.htm": NETSCAPE_START + ["<H1>Ann Smith's Bookmarks</H1>",
                                              ' <DT><A HREF="index.htm">Project home</A>',
                                              '<DT><H3>Reference</H3>',
                                              ' <DT><A HREF="news/archive.htm">Mailing list'
                                              ' archive</A>']},
        lacks={"book.htm": ["<HR>"]}),
    # an option where a file name stands: the usage, the word named on
    # standard error, status 255, no file opened for writing
    ("README.md", "sorv links.txt -ns book.htm"): Inline(
        255, shown=["sorv: -ns is an option, not a file name; a file named -ns is ./-ns"],
        out=SORV_USAGE,
        err=["sorv: -ns is an option, not a file name; a file named -ns is ./-ns"],
        kept=["book.htm", "-ns"]),
    ("README.md", "parn page.htm -m out.txt"): Inline(
        255, shown=["parn: -m is an option, not a file name; a file named -m is ./-m"],
        out=PARN_USAGE,
        err=["parn: -m is an option, not a file name; a file named -m is ./-m"],
        kept=["out.txt", "-m", "include.log"]),
    # "a mistyped list name leaves the previous book.htm as it was and ends
    # with status 255"
    ("README.md", "sorv lnks.txt book.htm"): Inline(
        255, out=[BANNER, "lnks.txt: file open error"],
        err=["sorv: lnks.txt: No such file or directory"], kept=["book.htm"]),
    # "-m, or -b BASE or -t, which imply it, anywhere after the two names"
    ("README.md", "parn page.html links.txt -m -b https://docs.example.org/guide/ -l"): Inline(
        0, out=[],
        writes={"links.txt": crlf("Contents\thttps://docs.example.org/guide/index.html",
                                  "Install\t#include=",
                                  "On Debian\thttps://docs.example.org/guide/install/debian.html",
                                  "From source\t#include=",
                                  "Building\thttps://docs.example.org/guide/install/source.html"
                                  "#build",
                                  "Use\t#include=",
                                  "Questions\thttps://docs.example.org/faq.html"),
                "include.log": crlf("Install\t#include=", "From source\t#include=",
                                    "Use\t#include=")},
        given={"page.html": GUIDE_HTML}),
    # "makes the file to import"
    ("README.md", "sorv ffi.txt ffi-bookmarks.htm -ns"): Inline(
        0, out=[BANNER, "Netscape's bookmark mode enabled.", "(1) ffi.txt: processing...",
                "(1) ffi.txt: done!"],
        writes={"ffi-bookmarks.htm": NETSCAPE_START + [
            ' <DT><A HREF="file:///usr/share/doc/libffi8/html/Introduction.html">'
            'What is libffi?</A>',
            ' <DT><A HREF="file:///usr/share/doc/libffi8/html/Index.html">Index</A>']},
        needs="/usr/share/doc/libffi8/html/index.html"),
    # "A word after -l that is one of the options is that option, and the log
    # keeps its name: ... writes include.log in the modern mode" (the line
    # rules find no lower-case heading)
    ("link_extractor/parn.1", "parn page.htm links.txt -l -m"): Inline(
        0, out=[],
        writes={"links.txt": crlf("Reference\t#include=", "Manual pages\tman/index.htm"),
                "include.log": crlf("Reference\t#include=")},
        kept=["-m"],
        given={"page.htm": '<h2>Reference</h2>\n<p><a href="man/index.htm">Manual pages</a>\n'}),
    ("bookmark_maker/sorv.1", "sorv links.txt -ns book.htm"): Inline(
        255, shown=["sorv: -ns is an option, not a file name; a file named -ns is ./-ns"],
        out=SORV_USAGE,
        err=["sorv: -ns is an option, not a file name; a file named -ns is ./-ns"],
        kept=["book.htm", "-ns"], given={"links.txt": "Project home\tindex.htm\n"}),
    # an include found from the folder of the list that names it, its name
    # shown as written
    ("bookmark_maker/sorv.1", "sorv tree/links.txt book.htm -ns"): Inline(
        0, out=[BANNER, "Netscape's bookmark mode enabled.",
                "(1) tree/links.txt: processing...", "(2) links-1.txt: processing...",
                "(2) links-1.txt: done!", "(1) tree/links.txt: done!"],
        writes={"book.htm": NETSCAPE_START + ["<DT><H3>Travel</H3>", "<DL><P>",
                                              ' <DT><A HREF="https://trains.example/">'
                                              'Trains</A>', "</DL><P>"]},
        given=SMALL_TREE),
    # standard output is the list the run reads: the messages go to standard
    # error, and the list keeps its bytes
    ("bookmark_maker/sorv.1", "sorv links.txt book.htm >> links.txt"): Inline(
        0, out=[],
        err=[BANNER, "(1) links.txt: processing...", "(1) links.txt: done!"],
        writes={"book.htm": ["<DL><P>", ' <DT><A HREF="index.htm">Project home</A>',
                             "</DL><P>"]},
        kept=["links.txt"], given={"links.txt": "Project home\tindex.htm\n"}),
}


def span_kind(span):
    """"synopsis", "fragment", "text" or "command", by the rules above."""
    if span in NOT_COMMANDS:
        return "text"
    if "[" in span or "| -" in span:
        return "synopsis"
    if "..." in span:
        return "fragment"
    rest = span.split()[1:]
    if rest in (["--help"], ["-h"], ["--version"]):
        return "command"
    if all(word.startswith("-") and word != "-" for word in rest):
        return "fragment"
    return "command"


def readme_paragraphs(path):
    """The README's text outside its code blocks, as (first line number,
    lines) paragraphs; a list item begins a paragraph of its own."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    paragraphs = []
    current = None
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            i += 1
            current = None
            continue
        if line.startswith("    ") and (i == 0 or lines[i - 1].strip() == ""):
            while i < len(lines) and lines[i].startswith("    "):
                i += 1
            current = None
            continue
        if line.strip() == "":
            current = None
        else:
            if current is None or line.startswith("- "):
                current = (i + 1, [])
                paragraphs.append(current)
            current[1].append(line.strip())
        i += 1
    return paragraphs


def readme_spans(path):
    """(line number, span, its paragraph's text) for every code span."""
    found = []
    for first, lines in readme_paragraphs(path):
        text = "\n".join(lines)
        flat = " ".join(lines)
        for match in re.finditer(r"`([^`]+)`", text):
            span = re.sub(r"\s*\n\s*", " ", match.group(1))
            found.append((first + text.count("\n", 0, match.start()), span, flat))
    return found


def roff_arguments(rest):
    """A macro line's arguments, as groff splits them."""
    args = []
    i = 0
    while i < len(rest):
        if rest[i] == " ":
            i += 1
        elif rest[i] == '"':
            j = i + 1
            arg = ""
            while j < len(rest):
                if rest.startswith('""', j):
                    arg += '"'
                    j += 2
                elif rest[j] == '"':
                    j += 1
                    break
                else:
                    arg += rest[j]
                    j += 1
            args.append(arg)
            i = j
        else:
            j = rest.find(" ", i)
            j = len(rest) if j < 0 else j
            args.append(rest[i:j])
            i = j
    return args


# Font macros: the arguments set in bold or italic, by position.
FONT_MACROS = {"B": "all", "I": "all", "BI": "all", "IB": "all",
               "BR": "even", "IR": "even", "RB": "odd", "RI": "odd"}
BREAKS = {"PP", "P", "LP", "TP", "TQ", "IP", "SH", "SS", "RS", "RE", "EX", "EE"}


def bold_runs(text):
    """The runs of a roff text that a \\fB or \\fI begins and a \\fR or \\fP
    (or the end) ends."""
    return re.findall(r"\\f[BI](.*?)(?=\\f[RP]|$)", text)


def manual_spans(path):
    """(line number, span, its paragraph's text) for every bold or italic
    span of a manual's text (the sessions of .EX blocks are not text)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    paragraph, pieces = [], []

    def end_paragraph():
        text = " ".join(pieces)
        found.extend((number, span, text) for number, span in paragraph)
        paragraph.clear()
        pieces.clear()

    in_example = False
    for number, line in enumerate(lines, 1):
        if line.startswith(".EX"):
            in_example = True
        if in_example:
            if line.startswith(".EE"):
                in_example = False
                end_paragraph()
            continue
        if line.startswith(".\\\"") or line.startswith("'\\\""):
            continue
        if line.startswith("."):
            macro, _, rest = line[1:].partition(" ")
            if macro in BREAKS:
                end_paragraph()
                continue
            if macro not in FONT_MACROS:
                continue
            args = roff_arguments(rest)
            which = FONT_MACROS[macro]
            if macro in ("B", "I"):
                args = [" ".join(args)]
            runs = [arg for index, arg in enumerate(args)
                    if which == "all" or (index % 2 == 0) == (which == "even")]
            spans = [re.split(r"\\f[RP]", run)[0] for run in runs]
            joiner = " " if macro in ("B", "I") else ""
            pieces.append(groff_text(joiner.join(args)))
        else:
            spans = bold_runs(line)
            pieces.append(groff_text(line))
        for span in spans:
            paragraph.append((number, groff_text(span).strip()))
    end_paragraph()
    return found


def inline_steps(document, spans, problems):
    """The whole commands among a document's spans, as steps."""
    steps = []
    for number, span, paragraph in spans:
        if not span.startswith(("parn ", "sorv ")):
            continue
        kind = span_kind(span)
        where = "%s:%d" % (document, number)
        if kind != "command":
            print("%s: not run, a %s: %s" % (where, kind, span))
            continue
        if (document, span) not in INLINE_COMMANDS:
            problems.add(where, "an inline command that INLINE_COMMANDS does not know; say "
                         "there what the sentence says it does: " + span)
            continue
        step = Step(document, "inline", span, [], where)
        step.paragraph = paragraph
        steps.append(step)
    return steps


def lines_of(data):
    """The lines of what a program printed or wrote, without their ends (a
    last line without one too)."""
    text = data.decode("utf-8", "replace").replace("\r\n", "\n")
    if text.endswith("\n"):
        text = text[:-1]
    return text.split("\n") if text else []


def holds_in_order(found, wanted):
    """None when the lines wanted are lines of found, in that order; else the
    first that is not."""
    at = 0
    for line in wanted:
        try:
            at = found.index(line, at) + 1
        except ValueError:
            return line
    return None


def run_inline(step, work, path_dirs):
    """None when the command does what the sentence around it says, else
    what differs."""
    expect = INLINE_COMMANDS[(step.document, step.text)]
    differences = []
    for name, content in expect.given.items():
        os.makedirs(os.path.dirname(os.path.join(work, name)), exist_ok=True)
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(content)
    before = {name: file_bytes(os.path.join(work, name)) for name in expect.kept}
    for name in expect.writes:
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    result = run_shell(step.text, work, path_dirs)
    if result.returncode != expect.status:
        differences.append("status %d, the text says %d" % (result.returncode, expect.status))
    out, err = lines_of(result.stdout), lines_of(result.stderr)
    for text in expect.shown:
        if text not in step.paragraph:
            differences.append("the text around it no longer shows %r" % text)
        if text not in out and text not in err:
            differences.append("%r is not a line it prints" % text)
    if expect.out is not None and result.stdout != with_line_ends(expect.out, b"\r\n"):
        differences.append("standard output " + first_difference(
            with_line_ends(expect.out, b"\r\n"), result.stdout))
    at = 0
    for start in expect.out_starts:
        while at < len(out) and not out[at].startswith(start):
            at += 1
        if at == len(out):
            differences.append("no line of standard output (in order) begins %r" % start)
            break
        at += 1
    if result.stderr != with_line_ends(expect.err, b"\r\n"):
        differences.append("standard error " + first_difference(
            with_line_ends(expect.err, b"\r\n"), result.stderr))
    for name, content in expect.writes.items():
        found = file_bytes(os.path.join(work, name))
        if found is None:
            differences.append("%s is not written" % name)
            continue
        if isinstance(content, bytes):
            if found != content:
                differences.append("%s: %s" % (name, first_difference(content, found)))
        else:
            missing = holds_in_order(lines_of(found), content)
            if missing is not None:
                differences.append("%s does not hold, in order, %r" % (name, missing))
        for line in expect.lacks.get(name, []):
            if line in lines_of(found):
                differences.append("%s holds %r" % (name, line))
    for name, old in before.items():
        if file_bytes(os.path.join(work, name)) != old:
            differences.append("%s was %s" % (name, "written" if old is None else "changed"))
    for name in expect.given:
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    return "; ".join(differences) or None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    parn, sorv, source = (os.path.abspath(a) for a in sys.argv[1:])
    problems = Problems()
    documents = []
    for document in ("README.md", "link_extractor/parn.1", "bookmark_maker/sorv.1"):
        path = os.path.join(source, document)
        if document == "README.md":
            steps = readme_steps(path, problems)
            spans = readme_spans(path)
        else:
            steps = manual_steps(path, document, problems)
            spans = manual_spans(path)
        steps += inline_steps(document, spans, problems)
        # Each runs where the document shows it, after what comes before it.
        steps.sort(key=lambda step: int(step.where.rsplit(":", 1)[1]))
        documents.append((document, steps))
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
                needs = [need for need in NEEDS if need in step.text]
                if step.kind == "inline" and INLINE_COMMANDS[(document, step.text)].needs:
                    needs.append(INLINE_COMMANDS[(document, step.text)].needs)
                missing = [NEEDS.get(need, need) for need in needs if not os.path.exists(need)]
                if missing:
                    print("%s: skipped, needs %s: %s" % (step.where, missing[0], step.text))
                    counts["skipped"] += 1
                    continue
                if step.kind == "file":
                    difference = check_file(step, work)
                elif step.kind == "inline":
                    difference = run_inline(step, work, [programs])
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
    for key in list(EDITS) + list(EXPECTED_FILES) + list(INLINE_COMMANDS):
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
