#!/usr/bin/env python3
"""A real HTML parser as judge of `parn -m`.

For each fixture page, and for a set of generated ones, html5lib builds the
document tree and the links and headings are taken from it by the modern
mode's rules; `parn page.htm list.txt -m` must give the same list. Character
references are decoded on both sides before comparing, since parn keeps them
as written and html5lib decodes them; a "<" or ">" of a text and a '"', "<"
or ">" of a URL that were text in the page parn writes as references. So
html5lib also judges that each field stays text in a document: a text read as
a fragment of HTML is text alone, a URL in a quoted href is that value whole.

    html5lib_judge.py PARN FIXTURE_DIR

Exits 0 when every page agrees, 1 when one does not, 77 (skipped) when
html5lib is missing.
"""

import html
import os
import random
import subprocess
import sys
import tempfile

try:
    import html5lib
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


def text_of(element):
    parts = []
    if element.text:
        parts.append(element.text)
    for child in element:
        if isinstance(child.tag, str) and local(child.tag) not in ("script", "style", "textarea", "title"):
            parts.append(text_of(child))
        if child.tail:
            parts.append(child.tail)
    return "".join(parts)


def first_image(element):
    for child in element.iter():
        if child is not element and local(child.tag) == "img":
            return child
    return None


def judge(page_bytes):
    """The list the rules give on the tree html5lib builds."""
    tree = html5lib.parse(page_bytes, treebuilder="etree", namespaceHTMLElements=False)
    lines = []

    def walk(element):
        name = local(element.tag)
        if name in ("h1", "h2", "h3", "h4", "h5", "h6"):
            lines.append((collapse(text_of(element)), "#include="))
        for child in element:
            if isinstance(child.tag, str):
                walk(child)
        if name == "a" and "href" in element.attrib:
            url = element.attrib["href"].strip(SPACE)
            url = url.replace("\t", "").replace("\r", "").replace("\n", "")
            if url.startswith("#"):
                return
            text = collapse(text_of(element))
            if not text:
                image = first_image(element)
                text = collapse(image.attrib.get("alt", "")) if image is not None else ""
            lines.append((text or url, url))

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
    read = fragment(text)
    if list(read) or (read.text or "") != html.unescape(text):
        return False
    if url is None:
        return True
    nodes = list(fragment('<a href="%s">x</a>' % url))
    return (len(nodes) == 1 and local(nodes[0].tag) == "a" and not list(nodes[0])
            and nodes[0].text == "x" and dict(nodes[0].attrib) == {"href": html.unescape(url)})


def parn_list(parn, page_bytes, work):
    page = os.path.join(work, "page.htm")
    out = os.path.join(work, "list.txt")
    with open(page, "wb") as f:
        f.write(page_bytes)
    status = subprocess.run([parn, "page.htm", "list.txt", "-m"], cwd=work).returncode
    if status != 0:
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
         "release notes", "&quot;quoted&quot;", "x", "1 < 2 > 0", "<3", "a > b & c"]


def generated_page(rng):
    """A page in the styles real documentation uses, within what both the
    modern mode and an HTML5 tree builder read alike: no headings inside
    headings, links closed before their heading ends, scripts and comments
    outside links."""
    def word():
        return rng.choice(WORDS)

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
                          "q?a<b>c"])
        attrs = [("href", url), ("class", "ref"), ("title", "t>" + word())]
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
            space(),
        ])
        return tag + inner + "</" + rng.choice(["a", "A"]) + ">"

    parts = ["<!DOCTYPE html>\n<html><head><title>" + word() + " <a href=no>no</a></title>\n"]
    if rng.random() < 0.5:
        parts.append("<script>var s = '<a href=\"no.htm\">no</a><h1>no</h1>';</script>\n")
    parts.append("<style>h1 { color: red }</style></head><body>\n")
    for _ in range(rng.randint(1, 12)):
        kind = rng.random()
        if kind < 0.25:
            level = rng.randint(1, 6)
            inner = word() + (space() + link() if rng.random() < 0.4 else "") + space() + word()
            parts.append("<h%d%s>%s</H%d>\n" % (level, rng.choice(["", ' id="s"', " class=x"]), inner, level))
        elif kind < 0.35:
            parts.append("<!-- " + link() + " -- old -->" + space())
        elif kind < 0.45:
            parts.append("<ul>" + "".join("<li>" + link() + "</li>" + space() for _ in range(3)) + "</ul>\n")
        else:
            parts.append("<p>" + word() + space() + link() + " and " + link() + ".</p>\n")
    parts.append("</body></html>\n")
    return "".join(parts).encode("utf-8")


def main():
    parn, fixtures = sys.argv[1], sys.argv[2]
    pages = []
    for name in sorted(os.listdir(fixtures)):
        if name.endswith((".htm", ".html")):
            with open(os.path.join(fixtures, name), "rb") as f:
                pages.append((name, f.read()))
    rng = random.Random(2026)
    for i in range(300):
        pages.append(("generated page %d" % i, generated_page(rng)))

    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, page in pages:
            expected = judge(page)
            got = parn_list(parn, page, work)
            if got != expected:
                failed += 1
                if failed <= 3:
                    print("%s: parn -m and html5lib differ" % name)
                    print("  html5lib:", expected)
                    print("  parn -m: ", got)
                    if name.startswith("generated"):
                        print(page.decode("utf-8"))
    print("html5lib judge: %d pages, %d agree, %d differ" % (len(pages), len(pages) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
