#!/usr/bin/env python3
"""A whole set of bookmarks made in Firefox, and what browsers keep of it.

  bookmark_kinds.py export OUT.html     make the set in Firefox, write its export
  bookmark_kinds.py firefox FILE.html   import FILE into Firefox, count what it kept
  bookmark_kinds.py chromium FILE.html  import FILE into Chromium, count what it kept

`make_set()` plans the set, the same on every run: 198 bookmarks and 28
folders, four deep, in the menu, the toolbar and Other Bookmarks (unfiled),
with 7 separators; tags on 66 bookmarks, keywords on 20 (some on `%s` URLs,
two with POST data), last charsets on 6, favicons (small PNGs as data: URIs)
on 49, and an add and a modified date on every bookmark and folder.
Firefox keeps no descriptions since version 63, so the set has none.

`make_in_firefox()` builds the set with PlacesUtils in the chrome context of
a fresh profile, checks that places.sqlite holds what was planned and writes
Firefox's own export of it (BookmarkHTMLUtils.exportToFile).
`import_into_firefox()` imports a bookmark file into a fresh profile
(BookmarkHTMLUtils.importFromFile, replacing what is there) and reads back
places.sqlite and favicons.sqlite, copied once Firefox has ended.
`import_into_chromium()` imports a bookmark file on a fresh profile's first
run and reads its Bookmarks JSON, Favicons and Web Data databases.

Each reading is a `Snapshot`; `kinds(plan, found)` counts, kind by kind,
how much of the plan a snapshot kept: rows of (kind, kept, of).
"""

import base64
import json
import os
import random
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test
import firefox_bookmarks
from firefox_bookmarks import FirefoxError

SEED = 28
ROOT_GUIDS = {"menu": "menu________", "toolbar": "toolbar_____", "unfiled": "unfiled_____"}
ROOT_NAMES = {"menu": "the menu", "toolbar": "the toolbar", "unfiled": "Other Bookmarks"}
# Per root: folders, bookmarks, separators.
LAYOUT = {"menu": (14, 110, 4), "toolbar": (7, 40, 2), "unfiled": (7, 48, 1)}
MAX_DEPTH = 4
TAGGED, KEYWORDS, SEARCH_KEYWORDS, POST_DATA, CHARSETS, ICONS = 66, 20, 6, 2, 6, 49
TAG_WORDS = ["docs", "team", "reference", "to read", "news", "tools", "music", "recipes",
             "travel", "python", "c++", "work", "home", "archive"]
WORDS = ["Alpha", "Bravo", "Cedar", "Delta", "Ember", "Fjord", "Garnet", "Harbor", "Iris",
         "Juniper", "Kestrel", "Lumen", "Meadow", "Nimbus", "Orchid", "Pepper", "Quartz",
         "Raven", "Sable", "Tundra", "Umber", "Velvet", "Willow", "Yarrow", "Zephyr"]
# Titles that carry markup characters and other scripts.
ODD_TITLES = ["Fish & chips", "<b>not bold</b>", 'The "quoted" one', "Café au lait",
              "Grüße aus Köln", "日本語のページ", "it's", "A  double  space"]
CHARSET_NAMES = ["windows-1252", "ISO-8859-2", "Shift_JIS"]
# Dates: whole seconds, as a bookmark file holds them.
EPOCH_2015 = 1420070400
YEARS = 365 * 24 * 3600


def png(seed):
    """A 16x16 RGB PNG of two colours in stripes, its colours from `seed`."""
    rng = random.Random(seed)
    colours = [bytes(rng.randrange(256) for _ in range(3)) for _ in range(2)]
    rows = b"".join(b"\0" + b"".join(colours[(x // 4 + y // 4) % 2] for x in range(16))
                    for y in range(16))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def data_uri(data):
    return "data:image/png;base64," + base64.b64encode(data).decode("ascii")


def make_set(seed=SEED):
    """The planned set: {"menu": [...], "toolbar": [...], "unfiled": [...]},
    each item a dict: kind "link" (guid, title, url, added, modified, tags,
    keyword, post_data, charset, icon_uri, icon), "folder" (guid, title,
    added, modified, children) or "separator"."""
    rng = random.Random(seed)
    counter = [0]

    def guid():
        counter[0] += 1
        return f"wholeset{counter[0]:04d}"

    def dates():
        added = EPOCH_2015 + rng.randrange(9 * YEARS)
        return added, added + rng.randrange(2 * YEARS)

    roots, links, folder_number = {}, [], 0
    for root, (folders, bookmarks, separators) in LAYOUT.items():
        top = {"children": [], "depth": 0}
        containers = [top]
        for number in range(folders):
            # The first folders of a root make a chain four deep.
            if number < MAX_DEPTH:
                parent = containers[-1]
            else:
                parent = rng.choice([c for c in containers if c["depth"] < MAX_DEPTH])
            folder_number += 1
            added, modified = dates()
            folder = {"kind": "folder", "guid": guid(),
                      "title": f"{rng.choice(WORDS)} folder {folder_number}",
                      "added": added, "modified": modified, "children": [],
                      "depth": parent["depth"] + 1}
            parent["children"].append(folder)
            containers.append(folder)
        # Every folder holds a bookmark, so that no importer drops it as empty.
        places = containers[1:] + [rng.choice(containers + [top, top])
                                   for _ in range(bookmarks - folders)]
        for container in places:
            number = len(links) + 1
            added, modified = dates()
            title = f"{rng.choice(WORDS)} {rng.choice(WORDS).lower()} {number}"
            if number % 23 == 5:
                title = f"{ODD_TITLES[(number // 23) % len(ODD_TITLES)]} {number}"
            host = f"{rng.choice(WORDS).lower()}{number}"
            url = f"https://{host}.example.test/{rng.choice(WORDS).lower()}/{number}"
            if number % 9 == 0:
                url += f"?page={number}&sort=asc"
            link = {"kind": "link", "guid": guid(), "title": title, "url": url, "added": added,
                    "modified": modified, "tags": [], "keyword": None, "post_data": None,
                    "charset": None, "icon_uri": None, "icon": None}
            container["children"].append(link)
            links.append(link)
        for container in containers:
            rng.shuffle(container["children"])
        for _ in range(separators):
            container = rng.choice(containers)
            container["children"].insert(rng.randrange(len(container["children"]) + 1),
                                         {"kind": "separator"})
        roots[root] = top["children"]
    for link in rng.sample(links, TAGGED):
        link["tags"] = sorted(rng.sample(TAG_WORDS, rng.choice((1, 1, 2, 2, 3))))
    for number, link in enumerate(rng.sample(links, KEYWORDS)):
        link["keyword"] = f"kw{number + 1}"
        if number < SEARCH_KEYWORDS:
            link["url"] = f"https://find{number + 1}.example.test/search?q=%s&lang=en"
            link["title"] = f"Search {number + 1}"
        if number < POST_DATA:
            link["post_data"] = "q=%s&where=all"
    for number, link in enumerate(rng.sample(links, CHARSETS)):
        link["charset"] = CHARSET_NAMES[number % len(CHARSET_NAMES)]
    for number, link in enumerate(rng.sample(links, ICONS)):
        link["icon_uri"] = link["url"].split("/", 3)[0] + "//" + link["url"].split("/")[2] \
            + f"/favicon-{number + 1}.png"
        link["icon"] = data_uri(png(seed * 1000 + number))

    def clean(items):
        for item in items:
            item.pop("depth", None)
            if item["kind"] == "folder":
                clean(item["children"])

    for items in roots.values():
        clean(items)
    return roots


# The roots' own dates, written by the exporter on the toolbar's and Other
# Bookmarks' headings.
ROOT_DATES = {"menu": (EPOCH_2015, EPOCH_2015 + 9 * YEARS),
              "toolbar": (EPOCH_2015 + 1, EPOCH_2015 + 9 * YEARS + 1),
              "unfiled": (EPOCH_2015 + 2, EPOCH_2015 + 9 * YEARS + 2)}

CHROME_MODULES = """
const done = arguments[arguments.length - 1];
const {PlacesUtils} = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
const {BookmarkHTMLUtils} = ChromeUtils.importESModule(
  "resource://gre/modules/BookmarkHTMLUtils.sys.mjs");
"""

# Builds the set, then sets every date as planned (tagging and keywords
# touch the modification dates), and exports.
MAKE_SET = CHROME_MODULES + """
const [plan, rootDates, exportPath] = arguments;
const ROOTS = {menu: "menu________", toolbar: "toolbar_____", unfiled: "unfiled_____"};
(async () => {
  await PlacesUtils.bookmarks.eraseEverything();
  const links = [], dated = [];
  function node(item) {
    if (item.kind == "separator") {
      return {type: PlacesUtils.bookmarks.TYPE_SEPARATOR};
    }
    dated.push(item);
    const made = {guid: item.guid, title: item.title, dateAdded: new Date(item.added * 1000),
                  lastModified: new Date(item.modified * 1000)};
    if (item.kind == "folder") {
      made.type = PlacesUtils.bookmarks.TYPE_FOLDER;
      made.children = item.children.map(node);
    } else {
      made.url = item.url;
      links.push(item);
    }
    return made;
  }
  for (const [root, items] of Object.entries(plan)) {
    if (items.length) {
      await PlacesUtils.bookmarks.insertTree({guid: ROOTS[root], children: items.map(node)});
    }
  }
  for (const link of links) {
    const uri = Services.io.newURI(link.url);
    if (link.tags.length) {
      PlacesUtils.tagging.tagURI(uri, link.tags);
    }
    if (link.keyword) {
      const entry = {keyword: link.keyword, url: link.url};
      if (link.post_data) {
        entry.postData = link.post_data;
      }
      await PlacesUtils.keywords.insert(entry);
    }
    if (link.charset) {
      await PlacesUtils.history.update({
        url: link.url, annotations: new Map([[PlacesUtils.CHARSET_ANNO, link.charset]])});
    }
    if (link.icon) {
      await PlacesUtils.favicons.setFaviconForPage(
        uri, Services.io.newURI(link.icon_uri), Services.io.newURI(link.icon));
    }
  }
  const rows = dated.map(item => ({guid: item.guid, added: item.added * 1000000,
                                   modified: item.modified * 1000000}));
  for (const [root, [added, modified]] of Object.entries(rootDates)) {
    rows.push({guid: ROOTS[root], added: added * 1000000, modified: modified * 1000000});
  }
  await PlacesUtils.withConnectionWrapper("bookmark_kinds: dates", async db => {
    // An array of parameters runs the statement once for each, in one
    // transaction.
    await db.execute(
      "UPDATE moz_bookmarks SET dateAdded = :added, lastModified = :modified " +
      "WHERE guid = :guid", rows);
  });
  await BookmarkHTMLUtils.exportToFile(exportPath);
  done({ok: links.length});
})().catch(error => done({error: String(error) + "\\n" + error.stack}));
"""

# The importer hands the favicons to the favicon service without waiting
# for them; a query on the same connection, queued after them, returns once
# they are stored.
IMPORT_FILE = CHROME_MODULES + """
const [path] = arguments;
(async () => {
  const count = await BookmarkHTMLUtils.importFromFile(path, {replace: true});
  const icons = await PlacesUtils.withConnectionWrapper("bookmark_kinds: icons", db =>
    db.execute("SELECT count(*) FROM moz_icons_to_pages"));
  done({ok: count, icons: icons[0].getResultByIndex(0)});
})().catch(error => done({error: String(error)}));
"""

# A bookmark file with nothing in it: a fresh profile imports it on its first
# start instead of Firefox's default bookmarks.
EMPTY_FILE = ("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n"
              "<H1>Bookmarks</H1>\n<DL><p>\n</DL>\n")


def firefox_profile(work, label, script, args):
    """Runs `script` with `args` in a fresh profile; returns the profile."""
    firefox = firefox_bookmarks.find_firefox()
    if not firefox:
        raise FirefoxError("no Firefox")
    profile = tempfile.mkdtemp(prefix=f"firefox-{label}-", dir=work)
    empty = os.path.join(profile, "empty-bookmarks.html")
    with open(empty, "w", encoding="ascii") as f:
        f.write(EMPTY_FILE)
    firefox_bookmarks.write_profile(profile, empty, export_at_quit=False)

    def session(marionette):
        firefox_bookmarks.wait_for_import(marionette)
        return firefox_bookmarks.execute(marionette, script, args)

    result = firefox_bookmarks.run_firefox(firefox, profile, profile + ".log", session)
    if not isinstance(result, dict) or "error" in result:
        raise FirefoxError(f"{label}: {result}\n{firefox_bookmarks.tail(profile + '.log')}")
    return profile


class Snapshot:
    """What a browser holds: `items`, in order, each (root, path, kind,
    title, url, added, modified) with the path the folder titles from the
    root down and dates in whole seconds or None; and per URL its `tags` (a
    set), `keywords` ((keyword, post data)), `charsets` and `icons`
    ((icon URI, icon bytes))."""

    def __init__(self):
        self.items = []
        self.tags = {}
        self.keywords = {}
        self.charsets = {}
        self.icons = {}

    def walk(self, root, items, path=()):
        """Adds a planned tree."""
        for item in items:
            if item["kind"] == "separator":
                self.items.append((root, path, "separator", None, None, None, None))
                continue
            self.items.append((root, path, item["kind"], item["title"], item.get("url"),
                               item["added"], item["modified"]))
            if item["kind"] == "folder":
                self.walk(root, item["children"], path + (item["title"],))
                continue
            url = item["url"]
            if item["tags"]:
                self.tags[url] = set(item["tags"])
            if item["keyword"]:
                self.keywords[url] = (item["keyword"], item["post_data"])
            if item["charset"]:
                self.charsets[url] = item["charset"]
            if item["icon"]:
                self.icons[url] = (item["icon_uri"],
                                   base64.b64decode(item["icon"].split(",", 1)[1]))


def planned(plan):
    snapshot = Snapshot()
    for root, items in plan.items():
        snapshot.walk(root, items)
    return snapshot


def copied_database(directory, name, work):
    """A copy of the database `name` in `directory` (with its journal), or
    None where there is none."""
    source = os.path.join(directory, name)
    if not os.path.isfile(source):
        return None
    target = tempfile.mkdtemp(prefix="db-", dir=work)
    for suffix in ("", "-wal", "-journal"):
        if os.path.isfile(source + suffix):
            shutil.copyfile(source + suffix, os.path.join(target, name + suffix))
    return os.path.join(target, name)


def seconds(microseconds):
    return None if microseconds is None else microseconds // 1000000


def read_firefox(profile, work):
    """The Snapshot of places.sqlite and favicons.sqlite in `profile`."""
    snapshot = Snapshot()
    places = sqlite3.connect(copied_database(profile, "places.sqlite", work))
    try:
        rows = places.execute(
            "SELECT b.id, b.parent, b.type, b.title, p.url, b.dateAdded, b.lastModified, b.guid "
            "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
            "ORDER BY b.parent, b.position").fetchall()
        children, ids = {}, {}
        for row in rows:
            children.setdefault(row[1], []).append(row)
            ids[row[7]] = row[0]

        def walk(root, folder, path):
            for item_id, _, kind, title, url, added, modified, _ in children.get(folder, []):
                if kind == firefox_bookmarks.SEPARATOR:
                    snapshot.items.append((root, path, "separator", None, None, None, None))
                elif kind == firefox_bookmarks.FOLDER:
                    snapshot.items.append((root, path, "folder", title, None, seconds(added),
                                           seconds(modified)))
                    walk(root, item_id, path + (title,))
                else:
                    snapshot.items.append((root, path, "link", title, url, seconds(added),
                                           seconds(modified)))

        for root, guid in ROOT_GUIDS.items():
            if guid in ids:
                walk(root, ids[guid], ())
        for tag, url in places.execute(
                "SELECT t.title, p.url FROM moz_bookmarks t JOIN moz_bookmarks b ON b.parent = t.id "
                "JOIN moz_places p ON p.id = b.fk "
                "WHERE t.parent = (SELECT id FROM moz_bookmarks WHERE guid = 'tags________')"):
            snapshot.tags.setdefault(url, set()).add(tag)
        for keyword, url, post_data in places.execute(
                "SELECT k.keyword, p.url, k.post_data FROM moz_keywords k "
                "JOIN moz_places p ON p.id = k.place_id"):
            snapshot.keywords[url] = (keyword, post_data)
        for url, charset in places.execute(
                "SELECT p.url, a.content FROM moz_annos a JOIN moz_places p ON p.id = a.place_id "
                "JOIN moz_anno_attributes n ON n.id = a.anno_attribute_id "
                "WHERE n.name = 'URIProperties/characterSet'"):
            snapshot.charsets[url] = charset
    finally:
        places.close()
    favicons_path = copied_database(profile, "favicons.sqlite", work)
    if favicons_path:
        favicons = sqlite3.connect(favicons_path)
        try:
            for url, icon_url, data in favicons.execute(
                    "SELECT p.page_url, i.icon_url, i.data FROM moz_pages_w_icons p "
                    "JOIN moz_icons_to_pages ip ON ip.page_id = p.id "
                    "JOIN moz_icons i ON i.id = ip.icon_id ORDER BY i.width DESC"):
                snapshot.icons.setdefault(url, (icon_url, data))
        finally:
            favicons.close()
    return snapshot


def make_in_firefox(work, export_path, plan=None):
    """Makes the planned set in a fresh profile, writes Firefox's export of
    it to `export_path` and returns the Snapshot of that profile."""
    plan = plan or make_set()
    profile = firefox_profile(work, "made", MAKE_SET, [plan, ROOT_DATES, export_path])
    if not os.path.isfile(export_path):
        raise FirefoxError(f"Firefox wrote no export to {export_path}")
    return read_firefox(profile, work)


def import_into_firefox(path, work):
    profile = firefox_profile(work, "import", IMPORT_FILE, [os.path.abspath(path)])
    return read_firefox(profile, work)


# Chromium's dates: microseconds since 1601.
WINDOWS_EPOCH_SECONDS = 11644473600
# Chromium's roots and the Firefox roots they stand for.
CHROMIUM_ROOTS = {"bookmark_bar": "toolbar", "other": "unfiled", "synced": "mobile"}


def chromium_seconds(value):
    if not value or value == "0":
        return None
    return int(value) // 1000000 - WINDOWS_EPOCH_SECONDS


def chromium_available():
    try:
        with open("/etc/chromium/master_preferences", encoding="utf-8") as f:
            target = json.load(f)["distribution"]["import_bookmarks_from_file"]
    except (OSError, KeyError, ValueError):
        return None
    if (browser_test.chromium_command("/nonexistent") is None or not os.path.isfile(target)
            or not shutil.which("unshare")
            or subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode):
        return None
    return target


def import_into_chromium(path, work):
    """The Snapshot of a fresh Chromium profile that imported the file at
    `path` on its first run (the file its initial preferences name, mounted
    over in a private mount namespace); None where that cannot be done."""
    target = chromium_available()
    if target is None:
        return None
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work)
    command = browser_test.chromium_command(profile, "--force-first-run", "--dump-dom",
                                            "about:blank")
    browser_test.run_browser(["unshare", "-m", "sh", "-c",
                              'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh",
                              os.path.abspath(path), target] + command)
    snapshot = Snapshot()
    default = os.path.join(profile, "Default")
    with open(os.path.join(default, "Bookmarks"), encoding="utf-8") as f:
        roots = json.load(f)["roots"]

    def walk(root, nodes, path):
        for node in nodes:
            added = chromium_seconds(node.get("date_added"))
            if node["type"] == "url":
                snapshot.items.append((root, path, "link", node["name"], node["url"], added,
                                       None))
            else:
                snapshot.items.append((root, path, "folder", node["name"], None, added,
                                       chromium_seconds(node.get("date_modified"))))
                walk(root, node.get("children", []), path + (node["name"],))

    for name, root in CHROMIUM_ROOTS.items():
        if name in roots:
            walk(root, roots[name].get("children", []), ())
    web_data = copied_database(default, "Web Data", work)
    if web_data:
        connection = sqlite3.connect(web_data)
        try:
            for keyword, url in connection.execute("SELECT keyword, url FROM keywords"):
                snapshot.keywords[url.replace("{searchTerms}", "%s")] = (keyword, None)
        finally:
            connection.close()
    favicons_path = copied_database(default, "Favicons", work)
    if favicons_path:
        connection = sqlite3.connect(favicons_path)
        try:
            for url, icon_url, data in connection.execute(
                    "SELECT m.page_url, f.url, b.image_data FROM icon_mapping m "
                    "JOIN favicons f ON f.id = m.icon_id "
                    "LEFT JOIN favicon_bitmaps b ON b.icon_id = f.id ORDER BY b.width DESC"):
                snapshot.icons.setdefault(url, (icon_url, data))
        finally:
            connection.close()
    return snapshot


def links_in_order(snapshot):
    """(title, URL) of every bookmark, the menu first, then the toolbar, then
    Other Bookmarks, each depth first."""
    order = {"menu": 0, "toolbar": 1, "unfiled": 2, "mobile": 3}
    return [(item[3], item[4]) for item in sorted(snapshot.items, key=lambda i: order[i[0]])
            if item[2] == "link"]


def common_order(planned_order, found_order):
    """How many of `planned_order` stand in `found_order` in the same order:
    the length of the longest common subsequence."""
    previous = [0] * (len(found_order) + 1)
    for item in planned_order:
        current = [0]
        for index, other in enumerate(found_order):
            current.append(previous[index] + 1 if item == other
                           else max(previous[index + 1], current[index]))
        previous = current
    return previous[-1]


def kinds(plan, found):
    """Rows (kind, kept, of): how much of `plan` the Snapshot `found`
    holds. A bookmark is known by its URL, a folder by its title; each is
    kept with its date or place only where that equals the plan's."""
    links = {item[4]: item for item in found.items if item[2] == "link"}
    folders = {item[3]: item for item in found.items if item[2] == "folder"}
    plan_links = [item for item in plan.items if item[2] == "link"]
    plan_folders = [item for item in plan.items if item[2] == "folder"]
    rows = []

    def row(kind, kept, of):
        rows.append((kind, kept, of))

    def placed(item, root):
        other = links.get(item[4]) if item[2] == "link" else folders.get(item[3])
        return other is not None and other[0] == root and other[1] == item[1]

    row("titles and URLs", sum(1 for item in plan_links
                               if item[4] in links and links[item[4]][3] == item[3]),
        len(plan_links))
    row("folders", sum(1 for item in plan_folders if item[3] in folders), len(plan_folders))
    row("bookmarks in their order", common_order(links_in_order(plan), links_in_order(found)),
        len(plan_links))
    separators = {}
    for item in found.items:
        if item[2] == "separator":
            separators[item[:2]] = separators.get(item[:2], 0) + 1
    planned_separators = {}
    for item in plan.items:
        if item[2] == "separator":
            planned_separators[item[:2]] = planned_separators.get(item[:2], 0) + 1
    row("separators", sum(min(count, separators.get(place, 0))
                          for place, count in planned_separators.items()),
        sum(planned_separators.values()))
    row("tags: bookmarks tagged", sum(1 for url, tags in plan.tags.items()
                                      if found.tags.get(url) == tags), len(plan.tags))
    row("tags: tag pairs", sum(len(tags & found.tags.get(url, set()))
                               for url, tags in plan.tags.items()),
        sum(len(tags) for tags in plan.tags.values()))
    row("keywords", sum(1 for url, (keyword, _) in plan.keywords.items()
                        if found.keywords.get(url, (None,))[0] == keyword), len(plan.keywords))
    post_data = {url: entry for url, entry in plan.keywords.items() if entry[1]}
    row("keywords' POST data", sum(1 for url, entry in post_data.items()
                                   if found.keywords.get(url) == entry), len(post_data))
    row("last charsets", sum(1 for url, charset in plan.charsets.items()
                             if found.charsets.get(url) == charset), len(plan.charsets))
    for column, name in ((5, "add dates"), (6, "modified dates")):
        row(f"{name}, bookmarks", sum(1 for item in plan_links if item[4] in links
                                      and links[item[4]][column] == item[column]),
            len(plan_links))
        row(f"{name}, folders", sum(1 for item in plan_folders if item[3] in folders
                                    and folders[item[3]][column] == item[column]),
            len(plan_folders))
    for root, name in (("toolbar", "toolbar placement"), ("unfiled", "Other Bookmarks placement")):
        items = [item for item in plan.items if item[0] == root and item[2] != "separator"]
        row(name, sum(1 for item in items if placed(item, root)), len(items))
    row("favicons", sum(1 for url in plan.icons if url in found.icons), len(plan.icons))
    row("favicons, the same image", sum(1 for url, (_, data) in plan.icons.items()
                                        if url in found.icons and found.icons[url][1] == data),
        len(plan.icons))
    return rows


def differences(plan, found):
    """The kinds where `found` is short of `plan`, as text."""
    return [f"{kind}: {kept} of {of}" for kind, kept, of in kinds(plan, found) if kept != of]


def print_kinds(rows):
    width = max(len(kind) for kind, _, _ in rows)
    for kind, kept, of in rows:
        print(f"  {kind:<{width}}  {kept}/{of}")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("export", "firefox", "chromium"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    command, path = sys.argv[1:]
    plan = planned(make_set())
    with tempfile.TemporaryDirectory(prefix="bookmark_kinds_") as work:
        try:
            if command == "export":
                made = make_in_firefox(work, os.path.abspath(path))
                print_kinds(kinds(plan, made))
                return 0
            if command == "firefox":
                found = import_into_firefox(path, work)
            else:
                found = import_into_chromium(path, work)
                if found is None:
                    print("Chromium cannot import a file here", file=sys.stderr)
                    return 77
        except FirefoxError as error:
            print(error, file=sys.stderr)
            return 1
    print_kinds(kinds(plan, found))
    return 0


if __name__ == "__main__":
    sys.exit(main())
