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
as written too, and "#..." and empty hrefs give no line. Hosts that node
refuses are among the hrefs (IPv6 addresses that are none, "xn--" labels
that are no IDNA, percent escapes that are not UTF-8), and random IPv6
addresses, which node must write as parn does.

Queries in pages that are not UTF-8: pages declared in windows-1252,
Shift_JIS, EUC-KR, gb18030, GBK, Big5, EUC-JP, ISO-2022-JP, KOI8-R and
windows-1251 (their characters as references; in windows-1252 and Shift_JIS
also as the page's own bytes, and in a page that declares nothing, read as
windows-1252) link to queries that are not ASCII, against bases of special
schemes and others. node's URL takes no document charset, so the judge
encodes the query itself: the text-encoding package's encoder of the page's
charset (the Encoding standard's, the same as the decoders' judge runs),
its bytes percent-encoded by the URL standard's special-query set, a
character the charset lacks as "%26%23N%3B"; then `new URL(encoded, base)`
must read as parn's URL read back. A URL whose scheme is not http, https,
ftp or file keeps its query in UTF-8, as the standard has it.

    url_judge.py PARN [TEXT_ENCODING_DIRECTORY INDEX_DIRECTORY]

The query part is skipped without text-encoding installed in the directory
(EncodingJudgeSetup does that) or the standard's index files, which it
runs on as the decoders' judge does (tests/text_encoding.js).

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
    # Hosts: IPv6 addresses, IDNA labels, percent escapes.
    "//[v1.x]/", "\\\\xn--", "//a%da/", "//a%C3%A9/", "//%ef%bf%bd/", "//[0:0::1]/", "//[1:0:0:2:0:0:0:3]/",
    "//[::ffff:1.2.3.4]/", "//[::1.2.3.04]/", "//[1::2::3]/", "//[1:2:3:4:5:6:7:8:9]/", "//[:1]/", "//[1::]/",
    "//[12345::]/", "//[1.2.3.4]/", "//[::g]/", "//[FFFF::]:443/", "//xn--a/", "//xn--1ug/", "//xn--zz/",
    "//xn--9/", "//XN--9CA.test/", "//xn--55qx5d.xn--tckwe/", "//xn--abc-/", "//a.xn--/x", "//xn--ab%41/",
    "//xn--tda/", "//xn--80a.xn--p1ai/", "git://[v1.x]/", "git://[::1]/", "git://a%da/", "git://xn--/",
    "http://[v1.x]/", "http://xn--/", "http://%zz/",
]

IPV6_PARTS = ["::", ":", ":", ":", "0", "1", "ffff", "FfFf", "0000", "00000", "12345", "1.2.3.4", "255.0.1.2",
              "1.2.3", "01.2.3.4", "g", "a", "10", "::", "0:0"]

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


# Reads [text, label] pairs as JSON and writes each text percent-encoded
# after encoding in the charset of the label, as the URL standard's query
# state does for a special URL: by the text-encoding package's encoder,
# whose state goes on from character to character (ISO-2022-JP), the bytes
# of the special-query percent-encode set as %XX, a character the charset
# lacks as "%26%23N%3B".
NODE_QUERY_ENCODER = r"""
const te = require(process.argv[1])(process.argv[2], process.argv[3]).textEncoding;
const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const percent = b => (b <= 0x20 || b >= 0x7f || '"#<>\''.includes(String.fromCharCode(b)))
    ? '%' + b.toString(16).toUpperCase().padStart(2, '0') : String.fromCharCode(b);
process.stdout.write(JSON.stringify(cases.map(([text, label]) => {
  const encoder = new te.TextEncoder(label, {NONSTANDARD_allowLegacyEncoding: true});
  let out = '';
  for (const c of text) {
    let bytes;
    try { bytes = encoder.encode(c, {stream: true}); }
    catch (e) { out += '%26%23' + c.codePointAt(0) + '%3B'; continue; }
    for (const b of bytes) out += percent(b);
  }
  for (const b of encoder.encode()) out += percent(b);
  return out;
})));
"""

# The charsets of the pages with queries: the label declared (None:
# nothing), the codec the page's own bytes are written in (None: ASCII,
# every other character a reference), and the queries' texts.
QUERY_TEXTS = ["caf\u00e9", "\u65e5\u672c", "\ud55c\uad6d\uc5b4", "\u20ac 5", "\u0416\u0443\u043a", "\u00fc=\u00e4&x=1",
               "\u00a5\u203e", "a b\"<>'", "\U0001f600", "\u0161\u0110", "\u4e2d\u6587", "\u30ab\u30ca", "\u00e9#\u00e9"]
QUERY_CHARSETS = [
    ("windows-1252", None, QUERY_TEXTS),
    ("windows-1252", "cp1252", ["caf\u00e9", "\u20ac 5", "\u00fc=\u00e4&x=1"]),
    (None, "cp1252", ["caf\u00e9", "\u201cq\u201d"]),
    ("shift_jis", None, QUERY_TEXTS),
    ("Shift_JIS", "shift_jis", ["\u65e5\u672c", "\u30ab\u30ca x"]),
    ("euc-kr", None, QUERY_TEXTS),
    ("gb18030", None, QUERY_TEXTS),
    ("gbk", None, QUERY_TEXTS),
    ("big5", None, QUERY_TEXTS),
    ("euc-jp", None, QUERY_TEXTS),
    # The ISO-2022-JP encoder's state does not survive a character it
    # lacks in text-encoding, so its texts hold none.
    ("iso-2022-jp", None, ["\u65e5\u672c", "\u65e5 x \u672c", "a\u00a5b\u203e", "\u30ab\u30ca"]),
    ("koi8-r", None, QUERY_TEXTS),
    ("windows-1251", None, QUERY_TEXTS),
]
QUERY_BASES = [None, "http://example.test/a/b/c.html?q=1#f", "https://docs.example.org/guide/",
               "file:///usr/share/doc/pkg/index.html", "ws://ws.test/x/", "git://h.test/a/b"]
QUERY_PREFIXES = ["", "p.html", "//other.test/p", "/root", "http://abs.test/p", "HTTPS://Abs.Test/",
                  "ftp://f.test/", "ws://w.test/", "git://g.test/p", "mailto:a@b.test", "//[v1.x]/p",
                  "http://[v1.x]/", "file:///f"]


def node_queries(te_dir, cases):
    """Each [text, label] of `cases` percent-encoded after encoding, as the
    query state encodes it (NODE_QUERY_ENCODER)."""
    loader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "text_encoding.js")
    run = subprocess.run(["node", "-e", NODE_QUERY_ENCODER, loader, *te_dir], input=json.dumps(cases),
                         capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


def query_pages(parn, work, te_dir):
    """The queries of pages in charsets other than UTF-8, judged; returns
    (checked, failed)."""
    checked = failed = 0
    for label, codec, texts in QUERY_CHARSETS:
        hrefs = [prefix + "?q=" + text + fragment for prefix in QUERY_PREFIXES for text in texts
                 for fragment in ("", "#caf\u00e9")]
        head = '<meta charset="%s">' % label if label else ""
        if codec:
            page = head + "".join('<a href="%s">L%d</a>\n' % (html.escape(h), n) for n, h in enumerate(hrefs))
            page_bytes = page.encode(codec, "xmlcharrefreplace")
        else:
            page = head + "".join('<a href="%s">L%d</a>\n' % (h.encode("ascii", "xmlcharrefreplace").decode()
                                                               .replace('"', "&quot;"), n)
                                  for n, h in enumerate(hrefs))
            page_bytes = page.encode("ascii")
        charset = label or "windows-1252"
        for base in QUERY_BASES:
            with open(os.path.join(work, "page.htm"), "wb") as f:
                f.write(page_bytes)
            args = [parn, "page.htm", "list.txt", "-m"] + (["-b", base] if base else [])
            subprocess.run(args, cwd=work, check=True, capture_output=True)
            urls = [None] * len(hrefs)
            with open(os.path.join(work, "list.txt"), encoding="utf-8", newline="") as f:
                for line in f.read().split("\r\n")[:-1]:
                    text, url = line.split("\t")
                    urls[int(text[1:])] = html.unescape(url)
            # Each href with its query encoded, where its scheme (its own,
            # or the base's) is special and not ws or wss.
            queries = node_queries(te_dir, [[h[h.index("?") + 1:].split("#")[0], charset] for h in hrefs])
            encoded = []
            for href, query in zip(hrefs, queries):
                scheme = scheme_of(href) or scheme_of(base)
                before, after = href.split("?", 1)
                fragment = after[len(after.split("#")[0]):]
                encoded.append(before + "?" + query + fragment if scheme in ("http", "https", "ftp", "file")
                               else href)
            raw = node([[h, base] for h in hrefs])
            wanted = node([[e, base] for e in encoded])
            read_back = node([[u, None] for u in urls])
            for href, ours, refused, want, back in zip(hrefs, urls, raw, wanted, read_back):
                checked += 1
                if refused is None or (base is None and not scheme_of(href)):
                    expected, got = href, ours  # as written
                else:
                    expected, got = want, back
                if expected != got:
                    failed += 1
                    if failed <= 20:
                        print("%s page, base %s, href %r: expected %r, parn wrote %r"
                              % (label, base, href, expected, ours))
    return checked, failed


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
    hrefs += ["//[" + "".join(rng.choice(IPV6_PARTS) for _ in range(rng.randrange(1, 10))) + "]/"
              for _ in range(300)]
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
        te_dir, index_dir = (sys.argv[2:4] + ["", ""])[:2]
        if (os.path.isfile(os.path.join(te_dir, "node_modules", "text-encoding", "lib", "encoding.js"))
                and os.path.isfile(os.path.join(index_dir, "encodings.json"))):
            query_checked, query_failed = query_pages(parn, work, (os.path.abspath(te_dir),
                                                                   os.path.abspath(index_dir)))
            checked += query_checked
            failed += query_failed
        else:
            print("no text-encoding or index files: queries in other charsets not judged")
    print("URL judge: %d URLs, %d agree, %d differ" % (checked, checked - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
