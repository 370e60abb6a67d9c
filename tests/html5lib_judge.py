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
error, once). Some have a <base href>, in-page links inside headings (signs
like "¶", and titles that are links to the heading or to the contents, as
mdBook, haddock, Sphinx and texi2html write them), empty hrefs, and links
whose only text is an image's alt, an aria-label or a title. A heading's
text leaves out an in-page link's only where that holds no letter or digit.

Every page is judged as a tree too: `parn page.htm links.txt -m -t` must
write, from links.txt down through each include, the folders that the same
document gives by the folder rules, each file numbered in the order its
folder begins and no file that no list includes. In a page the folders are
the outline of its headings (an empty heading ends the sections of its rank
and the lower ones, and makes no folder); in a bookmark file, a heading other than an
<h1> and the <dl> html5lib has next, with its titles as written. More pages
for the tree: outlines that skip ranks, empty headings and sections, links
around headings; bookmark files as browsers write them, and lists nested
deeper than sorv reads. No page has a CR that no LF follows: parn's text
streams drop every CR and keep the byte after it as it is, which html5lib
reads as a line break of its own.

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
import unicodedata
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


def is_sign(text):
    """True when a text holds no letter or digit (Unicode's categories L
    and N): a permalink's "¶", "#" or "§", an arrow, an emoji, nothing."""
    return not any(unicodedata.category(c)[0] in "LN" for c in text)


def text_of(element, without_signs=False):
    """The character data of an element; of a heading, less the text of its
    in-page links that are signs, not its title."""
    parts = []
    if element.text:
        parts.append(element.text)
    for child in element:
        if (isinstance(child.tag, str) and local(child.tag) not in ("script", "style", "textarea", "title")
                and not (without_signs and in_page(child) and is_sign(text_of(child)))):
            parts.append(text_of(child, without_signs))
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


def is_bookmark_file(page_bytes):
    """True when the page says first thing, after white space, that it is a
    browser's bookmark file (in any case; after a byte order mark too)."""
    return re.match(rb"(\xef\xbb\xbf)?[ \t\n\r\f]*<!doctype netscape-bookmark-file-1>",
                    page_bytes, re.I) is not None


def as_written(text):
    """A bookmark file's title: white space as it stands, a TAB or LF a
    space (html5lib has made every CR LF an LF already)."""
    return text.replace("\t", " ").replace("\n", " ").replace("\r", " ")


def events(page_bytes):
    """What the modern mode reports of the document html5lib builds, in the
    charset it finds (and no other, which a later <meta> might make it
    try), in document order: ("heading", rank, text) where a heading
    starts, before the links inside it; ("link", text, url) where a link
    ends, so that a link around a heading follows the heading, as parn
    reports it; and, in a bookmark file, ("list", ends) where a <dl> starts
    and ends, the lists nested as html5lib nests them."""
    tree = html5lib.parse(page_bytes, treebuilder="etree", namespaceHTMLElements=False,
                          override_encoding=charset_of(page_bytes))
    bookmark_file = is_bookmark_file(page_bytes)
    found = []
    base = None
    for element in tree.iter():
        if local(element.tag) == "base" and "href" in element.attrib:
            href = clean_url(element.attrib["href"])
            base = href if re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", href) else None
            break

    def walk(element):
        name = local(element.tag)
        if name in ("h1", "h2", "h3", "h4", "h5", "h6"):
            if bookmark_file:
                found.append(("heading", int(name[1]), as_written(text_of(element))))
            else:
                found.append(("heading", int(name[1]), collapse(text_of(element, without_signs=True))))
        if name == "dl" and bookmark_file:
            found.append(("list", False))
        for child in element:
            if isinstance(child.tag, str):
                walk(child)
        if name == "dl" and bookmark_file:
            found.append(("list", True))
        if name == "a" and "href" in element.attrib:
            url = clean_url(element.attrib["href"])
            if url.startswith("#") or not (url or bookmark_file):
                return
            if base and url and not re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", url):
                url = urllib.parse.urljoin(base, url)
            if bookmark_file:
                found.append(("link", as_written(text_of(element)), url))
                return
            text = collapse(text_of(element))
            image = first_image(element)
            for stand_in in (image.attrib.get("alt", "") if image is not None else "",
                             element.attrib.get("aria-label", ""), element.attrib.get("title", ""), url):
                text = text or collapse(stand_in)
            found.append(("link", text, url))

    walk(tree)
    return found


def judge(page_bytes):
    """The flat list the modern mode's rules give: a line for each link, and
    a placeholder for each heading."""
    return [(event[2], "#include=") if event[0] == "heading" else event[1:]
            for event in events(page_bytes) if event[0] != "list"]


MAX_NESTING = 8  # lists sorv reads, one inside the other, the top one counted


def judge_tree(page_bytes):
    """The tree the folder rules give on html5lib's document: a list of
    ("link", text, url) and ("folder", name, file, items), the folder files
    numbered in the order the folders begin; and whether a folder was
    flattened."""
    found = events(page_bytes)
    top = []
    if is_bookmark_file(page_bytes):
        # A folder is a heading other than an <h1> and the <dl> that comes
        # next, if nothing else (a link, a heading, a list's end) comes
        # first; it holds what that list holds. A <dl> of no folder holds
        # what the list around it holds.
        lists = []  # for each open <dl>, the items it adds to
        pending = None

        def items():
            return lists[-1] if lists else top

        def end_pending():
            nonlocal pending
            if pending is not None:
                items().append(["folder", pending, []])
            pending = None

        for event in found:
            if event[0] == "list" and not event[1] and pending is not None:
                folder = ["folder", pending, []]
                items().append(folder)
                lists.append(folder[2])
                pending = None
                continue
            end_pending()
            if event[0] == "heading" and event[1] > 1:
                pending = event[2]
            elif event[0] == "link":
                items().append(list(event))
            elif event[0] == "list":
                if event[1]:
                    lists.pop()
                else:
                    lists.append(items())
        end_pending()
    else:
        # The outline: a heading holds what follows it up to the next heading
        # of its rank or a higher one; one with no text ends the sections as
        # any other, but makes no folder: what follows it goes into the
        # section around it.
        open_sections = [(0, top)]
        for event in found:
            if event[0] == "link":
                open_sections[-1][1].append(list(event))
            else:
                while open_sections[-1][0] >= event[1]:
                    open_sections.pop()
                if not event[2]:
                    continue
                folder = ["folder", event[2], []]
                open_sections[-1][1].append(folder)
                open_sections.append((event[1], folder[2]))

    flattened = False
    folders = 0

    def written(items, level):
        """The items of a list at `level` as parn writes them: a folder whose
        list would be deeper than sorv reads gives its items in its place;
        the others get their files, numbered as they begin."""
        nonlocal flattened, folders
        out = []
        for item in items:
            if item[0] == "link":
                out.append(tuple(item))
            elif level == MAX_NESTING:
                flattened = True
                out.extend(written(item[2], level))
            else:
                folders += 1
                name = "links-%d.txt" % folders
                out.append(("folder", item[1], name, written(item[2], level + 1)))
        return out

    return written(top, 1), flattened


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


def decoded_line(raw, bookmark_file):
    """A line of parn's list as (text, URL) with the references decoded, the
    white space of a text collapsed unless the page is a bookmark file;
    ("markup in the fields", line) when a field would not stay text."""
    text, url = raw.split("\t")
    placeholder = url.startswith("#include=")
    if not stays_text(text, None if placeholder else url):
        return ("markup in the fields", raw)
    text = html.unescape(text) if bookmark_file else collapse(html.unescape(text))
    return (text, url if placeholder else html.unescape(url))


# The lines a bookmark file's tree holds beside links and folders: a
# separator, a description, the file's title and heading; their title
# fields are text.
BOOKMARK_DIRECTIVES = {"#separator", "#description", "#title", "#h1"}


def attributes_stay_inert(field):
    """True when a third field of a list line, written into a tag as sorv -ns
    writes it, gives that tag exactly the attributes it names and nothing
    else."""
    names = re.findall(r'(?:^| )([A-Z_]+)="', field)
    nodes = list(html5lib.parseFragment('<a %s>x</a>' % field, treebuilder="etree",
                                        namespaceHTMLElements=False))
    return (len(nodes) == 1 and local(nodes[0].tag) == "a" and not list(nodes[0])
            and nodes[0].text == "x" and sorted(nodes[0].attrib) == sorted(n.lower() for n in names))


def run_parn(parn, page_bytes, work, warning, options):
    """Runs parn page.htm links.txt with `options` in a new folder of
    `work`; returns that folder, or None when parn fails or says other than
    `warning` on standard error."""
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, "page.htm"), "wb") as f:
        f.write(page_bytes)
    run = subprocess.run([parn, "page.htm", "links.txt", *options], cwd=folder, stderr=subprocess.PIPE)
    if run.returncode != 0 or run.stderr.decode("utf-8", "replace") != warning:
        print("parn %s: status %d, standard error %r" % (" ".join(options), run.returncode, run.stderr))
        return None
    return folder


def read_list(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read().decode("utf-8").split("\r\n")[:-1]


def parn_list(parn, page_bytes, work, warning):
    """What parn -m lists for the page, decoded; None when it fails or says
    other than `warning` on standard error."""
    folder = run_parn(parn, page_bytes, work, warning, ["-m"])
    if folder is None:
        return None
    return [decoded_line(raw, is_bookmark_file(page_bytes)) for raw in read_list(folder, "links.txt")]


def parn_tree(parn, page_bytes, work, warning):
    """The tree parn -m -t writes for the page, decoded as judge_tree() gives
    it: from links.txt down through every include, each file read once;
    None when parn fails, says other than `warning`, or writes a file that
    no include names."""
    folder = run_parn(parn, page_bytes, work, warning, ["-m", "-t"])
    if folder is None:
        return None
    read = set()

    def items_of(name):
        if name in read or not os.path.isfile(os.path.join(folder, name)):
            return [("no such list, or one included twice", name)]
        read.add(name)
        items = []
        for raw in read_list(folder, name):
            fields = raw.split("\t")
            if len(fields) == 3:
                # A bookmark's or a folder's attributes, which the page's
                # reading does not give: they must stay attributes.
                if not attributes_stay_inert(fields[2]):
                    items.append(("attributes that would not stay inert", fields[2]))
                raw = "\t".join(fields[:2])
            if len(fields) >= 2 and fields[1] in BOOKMARK_DIRECTIVES:
                if not stays_text(fields[0], None):
                    items.append(("markup in the fields", raw))
                continue
            line = decoded_line(raw, is_bookmark_file(page_bytes))
            if line[1].startswith("#include=") and line[1] != "#include=":
                included = line[1][len("#include="):]
                items.append(("folder", line[0], included, items_of(included)))
            else:
                items.append(line if line[0] == "markup in the fields" else ("link", *line))
        return items

    tree = items_of("links.txt")
    left = sorted(set(os.listdir(folder)) - read - {"page.htm"})
    return tree + [("a file that no list includes", name) for name in left]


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
                           "<a href='#a'>#</a>", "", '<a class="anchor" href="#s">&sect;</a>',
                           '<a href="#s">&#x1F517;</a>', '<a href="#s">&#x200B;</a>', "<a href=#s> </a>",
                           '<a href="#s">&#x2693; <b>&#x2191;</b></a>'])

    def heading_text():
        """A heading's text in the styles of the generators: words around a
        link and a permalink; the whole title a link to the heading itself
        (mdBook, haddock) or to the table of contents (Sphinx, texi2html)."""
        return rng.choice([
            lambda: word() + (space() + link() if rng.random() < 0.4 else "") + space() + word() + permalink(),
            lambda: '<a class="header" href="#s">' + word() + "</a>",
            lambda: '<a class="toc-backref" href="#id1">' + word() + space() + word() + "</a>" + permalink(),
            lambda: space() + '<a href="#toc-s">' + rng.choice(["1.", "2.1", ""]) + space() + word() + "</a>",
            lambda: permalink() + "<code>" + word() + "</code>",
        ])()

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
            inner = heading_text()
            parts.append("<h%d%s>%s</H%d>\n" % (level, rng.choice(["", ' id="s"', " class=x"]), inner, level))
        elif kind < 0.35:
            parts.append("<!-- " + link() + " -- old -->" + space())
        elif kind < 0.45:
            parts.append("<ul>" + "".join("<li>" + link() + "</li>" + space() for _ in range(3)) + "</ul>\n")
        else:
            parts.append("<p>" + word() + space() + link() + " and " + link() + ".</p>\n")
    parts.append("</body></html>\n")
    return "".join(parts).encode(codec), warning


def deep_bookmarks(depth):
    """A bookmark file of folders `depth` deep, each holding a link, then one
    after the deepest's list ends, and one at the top."""
    opened = "".join('<DT><H3>F%d</H3>\n<DL><p>\n<DT><A HREF="http://deep.test/%d">L%d</A>\n'
                     % (level, level, level) for level in range(1, depth + 1))
    return (BOOKMARK_HEAD + "<DL><p>\n" + opened + "</DL><p>\n"
            + '<DT><A HREF="http://deep.test/after">After</A>\n' + "</DL><p>\n" * (depth - 1)
            + '<DT><A HREF="http://deep.test/top">Top</A>\n</DL>\n').encode()


BOOKMARK_HEAD = ('<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file. -->\n'
                 '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">\n'
                 '<meta http-equiv="Content-Security-Policy" content="default-src \'self\'">\n'
                 '<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n')

# Pages that exercise the folders: outlines, bookmark files as browsers
# write them, and what parn says of each on standard error (less the
# warning of folders flattened, which the tree's rules give).
FLATTENED = "folders deeper than 8 levels are flattened\r\n"
TREE_PAGES = [
    ("outline: links before the first heading, skipped ranks, h1 to h6",
     b"<!DOCTYPE html><title>t</title><p><a href=a.htm>A</a> <a href=b.htm>B</a>\n"
     b"<h2>Two</h2><a href=c.htm>C</a><h4>Four</h4><a href=d.htm>D</a><h3>Three</h3><a href=e.htm>E</a>\n"
     b"<h6>Six</h6><a href=f.htm>F</a><h1>One</h1><h2>1.1</h2><h3>1.1.1</h3><h4>1.1.1.1</h4>\n"
     b"<h5>1.1.1.1.1</h5><h6>1.1.1.1.1.1</h6><a href=g.htm>G</a><h5>back to five</h5><a href=h.htm>H</a>\n"
     b"<h1>Two ones</h1><a href=i.htm>I</a>", ""),
    ("outline: empty headings and empty sections",
     b"<!DOCTYPE html><h2>S1</h2><h2>S2</h2><h3>S2.1</h3><h2 class=location></h2><a href=a>A</a>\n"
     b"<h3> \n </h3><a href=b>B</a><h2><a href='#x'>&para;</a></h2><a href=c>C</a><h1><img alt=no></h1>\n"
     b"<h4>last</h4>", ""),
    ("outline: an empty heading ends the chapter before it, and what follows is at the top",
     b"<!DOCTYPE html><h1 class=menu-title>The Book</h1><a href=p>Print</a>\n"
     b"<h1 id=c><a class=header href=#c>&#x1F517;</a></h1><a href=a>A</a><h2 id=s><a href=#s>Sub</a></h2>\n"
     b"<a href=b>B</a><h2></h2><a href=c>C</a><h3>Deeper</h3><a href=d>D</a>", ""),
    ("outline: a heading that ends inside its permalink, or inside its title's link",
     b"<!DOCTYPE html><h2 id=p>Name<a href=#p>&para;</h2><p>After</a><a href=a>A</a>\n"
     b"<h3 id=q><a href=#q>Title</h3>more</a><a href=b>B</a>", ""),
    ("outline: headings in links and links in headings, a heading in a heading",
     b"<!DOCTYPE html><h2>S</h2><a href=a>A<h3>In A</h3></a><a href=b>B</a>\n"
     b"<h2 id=p>Name <a href=in.htm>in</a> <a href=#p>#</a></h2><a href=c>C</a>\n"
     b"<h3>Outer<h4>inner</h4>tail</h3><a href=d>D</a>", ""),
    ("bookmark file: folders nested, empty, with no list, unnamed; separators",
     (BOOKMARK_HEAD +
      '<DL><p>\n'
      '    <DT><A HREF="http://top.test/" ADD_DATE="1">Top</A>\n'
      '    <DT><H3 ADD_DATE="1" LAST_MODIFIED="2">Folder  A</H3>\n'
      '    <DD>What the folder is for\n'
      '    <DL><p>\n'
      '        <DT><A HREF="http://a.test/?x=1&amp;y=2"> spaced   out </A>\n'
      '        <DT><H3>Empty</H3>\n'
      '        <DL><p>\n'
      '        </DL><p>\n'
      '        <DT><H3>No list</H3>\n'
      '        <DT><A HREF=""></A>\n'
      '        <DT><H3>Inner</H3>\n'
      '        <DL><p>\n'
      '            <DT><A HREF="http://inner.test/">Inner\tlink</A>\n'
      '            <HR>\n'
      '            <DT><H3>Last in its list</H3>\n'
      '        </DL><p>\n'
      '        <DT><A HREF="#in-page">in page</A>\n'
      '    </DL><p>\n'
      '    <HR>\n'
      '    <DT><H3></H3>\n'
      '    <DL><p>\n'
      '        <DT><A HREF="http://b.test/"> B \u00e9 </A>\n'
      '    </DL><p>\n'
      '    <DT><H3 PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>\n'
      '    <DL><p>\n'
      '        <DT><A HREF="place:sort=8&maxResults=10">Most Visited</A>\n'
      '        <DT><H2>Not an h3</H2>\n'
      '        <DL><p><DT><A HREF="http://h2.test/">In the h2</A></DL><p>\n'
      '        <DT><H1>Another title</H1>\n'
      '        <DL><p><DT><A HREF="http://h1.test/">After the h1</A></DL><p>\n'
      '    </DL><p>\n'
      '    <DT><A HREF="http://last.test/">Last</A>\n'
      '</DL>\n').encode(), ""),
    ("bookmark file: nothing but an empty folder at its end",
     (BOOKMARK_HEAD + "<DL><p>\n<DT><H3>Alone</H3>\n</DL>\n<DT><H3>After every list</H3>").encode(), ""),
    ("bookmark file: lists ten deep, the top one counted", deep_bookmarks(9), ""),
    ("bookmark file: lists eight deep, none flattened", deep_bookmarks(7), ""),
    ("bookmark file: titles with references and runs of spaces",
     (BOOKMARK_HEAD + '<DL><p>\n<DT><H3>R  &amp;  D</H3>\n<DL><p>\n'
      '<DT><A HREF="http://r.test/?a=1&amp;b=2"> Fish  &amp;  chips </A>\n</DL><p>\n</DL>\n').encode(), ""),
]


def main():
    parn, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    pages = []
    for name in sorted(os.listdir(fixtures)):
        if name.endswith((".htm", ".html")):
            with open(os.path.join(fixtures, name), "rb") as f:
                pages.append((name, f.read(), ""))
    pages.extend(TREE_PAGES)
    rng = random.Random(2026)
    for i in range(400):
        pages.append(("generated page %d" % i, *generated_page(rng)))

    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, page, warning in pages:
            expected_tree, flattened = judge_tree(page)
            for mode, expected, got in (
                    ("parn -m", judge(page), parn_list(parn, page, work, warning)),
                    ("parn -m -t", expected_tree,
                     parn_tree(parn, page, work, warning + (FLATTENED if flattened else "")))):
                if got != expected:
                    failed += 1
                    if failed <= 3:
                        print("%s: %s and html5lib differ" % (name, mode))
                        print("  html5lib:", expected)
                        print("  %s:" % mode, got)
                        if name.startswith("generated"):
                            print(page.decode(charset_of(page), "replace"))
    print("html5lib judge: %d pages, each flat and as a tree; %d lists differ" % (len(pages), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
