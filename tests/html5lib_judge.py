#!/usr/bin/env python3
"""A real HTML parser as judge of `parn -m`.

For each fixture page, and for a set of generated ones, html5lib builds the
document tree, in the charset it finds for the page, and the links and
headings are taken from it by the modern mode's rules; `parn page.htm
list.txt -m` must give the same list. parn writes UTF-8 and decodes every
character reference but the five of markup, which it writes for every "&",
for a "<", ">", '"' or "'" that a reference stood for, and for a "<" or ">"
of a text and a '"', "<" or ">" of a URL; so its fields are decoded before
comparing. html5lib also judges that each field stays text in a document: a
text read as a fragment of HTML is text alone, a URL in a quoted href is
that value whole, and no other reference is left.

The pages come in UTF-8 (declared, with a byte order mark, or found so),
ISO-8859-1 and windows-1252 (declared or not), EUC-KR, and under a charset
label that is not known (read as windows-1252, which parn says on standard
error, once). Some have a <base href>, in-page links inside headings, empty
hrefs, and links whose only text is an image's alt, an aria-label or a title.

    html5lib_judge.py PARN FIXTURE_DIR

Exits 0 when every page agrees, 1 when one does not, 77 (skipped) when
html5lib is missing.
"""

import html
import os
import random
import re
import subprocess
import sys
import tempfile
import urllib.parse

try:
    import html5lib
    from html5lib._inputstream import HTMLBinaryInputStream
except ImportError:
    print("html5lib is missing (Debian: python3-html5lib); skipped")
    sys.exit(77)

SPACE = " \t\n\r\f"


def collapse(text):
    """Every run of white space made one space, trimmed at both ends."""
    return " ".join(words_of(text))


def words_of(text):
    word, words = [], []
    for c in text:
        if c in SPACE:
            if word:
                words.append("".join(word))
                word = []
        else:
            word.append(c)
    if word:
        words.append("".join(word))
    return words


def local(tag):
    return tag.rsplit("}", 1)[-1].lower() if isinstance(tag, str) else ""


def clean_url(href):
    """The href as the URL parser takes it: no C0 control or space around
    it, no TAB, LF or CR in it."""
    return "".join(c for c in href.strip("".join(map(chr, range(0x21)))) if c not in "\t\n\r")


def in_page(element):
    return local(element.tag) == "a" and clean_url(element.attrib.get("href", "x")).startswith("#")


def text_of(element, without_in_page=False):
    """The character data of an element; of a heading, less the text of its
    in-page links."""
    parts = []
    if element.text:
        parts.append(element.text)
    for child in element:
        if (isinstance(child.tag, str) and local(child.tag) not in ("script", "style", "textarea", "title")
                and not (without_in_page and in_page(child))):
            parts.append(text_of(child, without_in_page))
        if child.tail:
            parts.append(child.tail)
    return "".join(parts)


def first_image(element):
    for child in element.iter():
        if child is not element and local(child.tag) == "img":
            return child
    return None


def charset_of(page_bytes):
    """The charset html5lib finds for the page: its byte order mark, a
    <meta> in the first 1,024 bytes, else UTF-8 when the page is UTF-8
    throughout, else windows-1252."""
    try:
        page_bytes.decode("utf-8")
        likely = "utf-8"
    except UnicodeDecodeError:
        likely = None
    stream = HTMLBinaryInputStream(page_bytes, likely_encoding=likely, useChardet=False)
    return stream.charEncoding[0].name


def judge(page_bytes):
    """The list the rules give on the tree html5lib builds, in the charset it
    finds (and no other, which a later <meta> might make it try)."""
    tree = html5lib.parse(page_bytes, treebuilder="etree", namespaceHTMLElements=False,
                          override_encoding=charset_of(page_bytes))
    lines = []
    base = None
    for element in tree.iter():
        if local(element.tag) == "base" and "href" in element.attrib:
            href = clean_url(element.attrib["href"])
            base = href if re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", href) else None
            break

    def walk(element):
        name = local(element.tag)
        if name in ("h1", "h2", "h3", "h4", "h5", "h6"):
            lines.append((collapse(text_of(element, without_in_page=True)), "#include="))
        for child in element:
            if isinstance(child.tag, str):
                walk(child)
        if name == "a" and "href" in element.attrib:
            url = clean_url(element.attrib["href"])
            if url.startswith("#") or not url:
                return
            if base and not re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", url):
                url = urllib.parse.urljoin(base, url)
            text = collapse(text_of(element))
            image = first_image(element)
            for stand_in in (image.attrib.get("alt", "") if image is not None else "",
                             element.attrib.get("aria-label", ""), element.attrib.get("title", ""), url):
                text = text or collapse(stand_in)
            lines.append((text, url))

    walk(tree)
    return lines


def stays_text(text, url):
    """True when the fields hold no raw "<" or ">" (nor the URL a raw '"'),
    the text, read as HTML, is text alone, and the URL, read as a
    double-quoted href, is that attribute's value whole."""
    def fragment(markup):
        return html5lib.parseFragment(markup, treebuilder="etree", namespaceHTMLElements=False)

    if any(c in text for c in "<>") or (url is not None and any(c in url for c in '"<>')):
        return False
    if re.search(r"&(?!amp;|lt;|gt;|quot;|#39;)", text + (url or "")):
        return False
    read = fragment(text)
    if list(read) or (read.text or "") != html.unescape(text):
        return False
    if url is None:
        return True
    nodes = list(fragment('<a href="%s">x</a>' % url))
    return (len(nodes) == 1 and local(nodes[0].tag) == "a" and not list(nodes[0])
            and nodes[0].text == "x" and dict(nodes[0].attrib) == {"href": html.unescape(url)})


def parn_list(parn, page_bytes, work, warning):
    """What parn -m lists for the page, decoded; None when it fails or says
    other than `warning` on standard error."""
    page = os.path.join(work, "page.htm")
    out = os.path.join(work, "list.txt")
    with open(page, "wb") as f:
        f.write(page_bytes)
    run = subprocess.run([parn, "page.htm", "list.txt", "-m"], cwd=work, stderr=subprocess.PIPE)
    if run.returncode != 0 or run.stderr.decode("utf-8", "replace") != warning:
        print("parn -m: status %d, standard error %r" % (run.returncode, run.stderr))
        return None
    lines = []
    with open(out, "rb") as f:
        for raw in f.read().decode("utf-8").split("\r\n")[:-1]:
            text, url = raw.split("\t")
            heading = url == "#include="
            if not stays_text(text, None if heading else url):
                lines.append(("markup in the fields", raw))
            elif heading:
                lines.append((collapse(html.unescape(text)), url))
            else:
                lines.append((collapse(html.unescape(text)), html.unescape(url)))
    return lines


WORDS = ["manual", "index", "tools", "news", "Fish &amp; chips", "a &lt; b", "caf&#233;",
         "release notes", "&quot;quoted&quot;", "x", "1 < 2 > 0", "<3", "a > b & c",
         "Heinz-J&uuml;rgen", "[&#x2212;]", "&#64;action", "&nbsp;x&nbsp;", "&copy 2024", "AT&T",
         "&amp;amp;", "it&#39;s", "&apos;s&apos;", "&notit;", "&#150;&#x80;", "&#0;"]

# The charsets of the generated pages: the declaration in their head (None:
# none), the codec they are written in, words in it, and what parn says.
UNKNOWN_LABEL = "x-no-such-charset"
CHARSETS = [
    ('<meta charset="utf-8">', "utf-8", ["St\u00e9phane", "\ud55c\uad6d\uc5b4", "\u20ac5", "na\u00efve"], ""),
    (None, "utf-8", ["St\u00e9phane", "\ud55c\uad6d\uc5b4", "na\u00efve"], ""),
    ("\ufeff", "utf-8", ["St\u00e9phane", "\u20ac5"], ""),
    ('<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">', "latin-1",
     ["St\u00e9phane", "na\u00efve", "\u00dcn\u00efc\u00f6d\u00e9"], ""),
    ("<meta charset=windows-1252>", "cp1252", ["St\u00e9phane", "\u20ac5", "\u201cquoted\u201d"], ""),
    (None, "cp1252", ["St\u00e9phane", "\u20ac5", "\u201cquoted\u201d"], ""),
    ('<META HTTP-EQUIV="content-type" CONTENT="text/html; charset=EUC-KR">', "euc_kr",
     ["\ud55c\uad6d\uc5b4 \ubb38\uc11c", "\uc124\uba85\uc11c"], ""),
    ('<meta charset="%s">' % UNKNOWN_LABEL, "cp1252", ["St\u00e9phane", "\u20ac5"],
     "unknown charset (in): %s, read as windows-1252\r\n" % UNKNOWN_LABEL),
]


def generated_page(rng):
    """A page in the styles real documentation uses, within what both the
    modern mode and an HTML5 tree builder read alike: no headings inside
    headings, links closed before their heading ends, scripts and comments
    outside links. Returns its bytes and what parn says of it on standard
    error."""
    declaration, codec, own_words, warning = rng.choice(CHARSETS)

    def word():
        return rng.choice(WORDS + own_words)

    def space():
        return rng.choice([" ", "\n", "\r\n  ", "\t", " \n "])

    def quote(value):
        q = rng.choice([q for q in ['"', "'", ""] if q not in value or q == ""])
        if q == "" and any(c in value for c in " \"'=<>`&"):
            q = "'" if '"' in value else '"'
        return q + value + q

    def link():
        url = rng.choice(["a.htm", "dir/b.html?x=1&amp;y=2", "https://example.test/p q",
                          "#top", " c.htm ", "ch1.html#s1", "", 'https://e.test/"><script>x</script>',
                          "q?a<b>c", "tracker?&#64;action=x", "../up.html", "/root.html", "&#35;top",
                          "&#9;tab.html", "sp&eacute;cial.html", "?q=1&copy=2"])
        attrs = [("href", url), ("class", "ref")]
        if rng.random() < 0.5:
            attrs.append(("title", "t>" + word()))
        if rng.random() < 0.3:
            attrs.append(("aria-label", rng.choice(["", " ", word()])))
        rng.shuffle(attrs)
        name = rng.choice(["a", "A"])
        tag = "<" + name + "".join(space() + rng.choice(["href", "HREF", "Href"] if k == "href" else [k])
                                  + "=" + quote(v) for k, v in attrs) + space().rstrip("\n\r\t ") + ">"
        inner = rng.choice([
            word(),
            word() + space() + "<b>" + word() + "</b>",
            "<code>" + word() + "</code>" + space() + word(),
            '<img src="i.png" alt=' + quote(word()) + ">",
            '<img src="i.png" alt=' + quote(rng.choice(["<script>alert(1)</script>", '"q" <b>'])) + ">",
            '<img src="i.png">',
            '<img src="i.png" alt="">',
            space(),
            "",
        ])
        return tag + inner + "</" + rng.choice(["a", "A"]) + ">"

    def permalink():
        return rng.choice(['<a class="headerlink" href="#s" title="Permalink">&para;</a>',
                           "<a href='#a'>#</a>", ""])

    parts = []
    if declaration == "\ufeff":
        parts.append(declaration)
    parts.append("<!DOCTYPE html>\n<html><head>")
    if declaration and declaration != "\ufeff":
        parts.append(declaration)
    parts.append("<title>" + word() + " <a href=no>no</a></title>\n")
    if rng.random() < 0.3:
        parts.append(rng.choice(['<base href="http://example.test/docs/">\n',
                                 "<base target=_top><BASE HREF='https://b.test/r/'>\n",
                                 '<base href="rel/">\n']))
    if rng.random() < 0.5:
        parts.append("<script>var s = '<a href=\"no.htm\">no</a><h1>no</h1>';</script>\n")
    parts.append("<style>h1 { color: red }</style></head><body>\n")
    for _ in range(rng.randint(1, 12)):
        kind = rng.random()
        if kind < 0.25:
            level = rng.randint(1, 6)
            inner = word() + (space() + link() if rng.random() < 0.4 else "") + space() + word() + permalink()
            parts.append("<h%d%s>%s</H%d>\n" % (level, rng.choice(["", ' id="s"', " class=x"]), inner, level))
        elif kind < 0.35:
            parts.append("<!-- " + link() + " -- old -->" + space())
        elif kind < 0.45:
            parts.append("<ul>" + "".join("<li>" + link() + "</li>" + space() for _ in range(3)) + "</ul>\n")
        else:
            parts.append("<p>" + word() + space() + link() + " and " + link() + ".</p>\n")
    parts.append("</body></html>\n")
    return "".join(parts).encode(codec), warning


def main():
    parn, fixtures = sys.argv[1], sys.argv[2]
    pages = []
    for name in sorted(os.listdir(fixtures)):
        if name.endswith((".htm", ".html")):
            with open(os.path.join(fixtures, name), "rb") as f:
                pages.append((name, f.read(), ""))
    rng = random.Random(2026)
    for i in range(400):
        pages.append(("generated page %d" % i, *generated_page(rng)))

    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, page, warning in pages:
            expected = judge(page)
            got = parn_list(parn, page, work, warning)
            if got != expected:
                failed += 1
                if failed <= 3:
                    print("%s: parn -m and html5lib differ" % name)
                    print("  html5lib:", expected)
                    print("  parn -m: ", got)
                    if name.startswith("generated"):
                        print(page.decode(charset_of(page), "replace"))
    print("html5lib judge: %d pages, %d agree, %d differ" % (len(pages), len(pages) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
