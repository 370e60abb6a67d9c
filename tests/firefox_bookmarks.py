#!/usr/bin/env python3
"""Headless Firefox as an importer and exporter of bookmark files.

  firefox_bookmarks.py BOOKMARKS.html [EXPORT.html]

`import_and_export(path, work)` starts Firefox on a fresh profile that
imports the bookmark file at `path` on its first start (the prefs
browser.places.importBookmarksHTML and browser.bookmarks.file), waits over
Marionette until the import has run, quits it cleanly, so that it writes its
own export of the bookmarks at shutdown (browser.bookmarks.autoExportHTML,
to the same browser.bookmarks.file), and returns the tree that places.sqlite
holds and the text of that export.

The tree: {"menu": [...], "toolbar": [...], "unfiled": [...]}, each a list
of ("link", title, url), ("folder", title, [children]) and ("separator",)
in the order Firefox keeps them; a title Firefox stored as NULL is None.

`run_firefox(firefox, profile, log, session)` is the run underneath: it
starts Firefox on a profile, calls `session` with a Marionette connection
in the chrome context, where `execute()` runs scripts, and quits Firefox.

Run as a script it prints the tree as JSON and writes the export to
EXPORT.html when named. Firefox is $FIREFOX, or firefox-esr or firefox on
PATH; `find_firefox()` is None without one.
"""

import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

# Every wait on Firefox is bounded: its start up to Marionette, the import,
# the quit with the export.
START_SECONDS = 60
IMPORT_SECONDS = 60
QUIT_SECONDS = 60

# The file that is imported and then overwritten by the export, in the
# profile.
EXCHANGE_FILE = "bookmarks-exchange.html"

# Prefs that keep a fresh profile from reaching the network and from
# showing first-run pages.
QUIET_PREFS = {
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "app.update.auto": False,
    "app.update.disabledForTesting": True,
    "app.update.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "browser.bookmarks.max_backups": 0,
    "browser.discovery.enabled": False,
    "browser.newtabpage.activity-stream.feeds.section.topstories": False,
    "browser.newtabpage.activity-stream.feeds.snippets": False,
    "browser.newtabpage.activity-stream.feeds.system.topsites": False,
    "browser.newtabpage.activity-stream.feeds.topsites": False,
    "browser.newtabpage.activity-stream.telemetry": False,
    "browser.newtabpage.enabled": False,
    "browser.ping-centre.telemetry": False,
    "browser.region.network.url": "",
    "browser.region.update.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.downloads.remote.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.provider.google.updateURL": "",
    "browser.safebrowsing.provider.google4.updateURL": "",
    "browser.safebrowsing.provider.mozilla.updateURL": "",
    "browser.search.geoip.url": "",
    "browser.search.suggest.enabled": False,
    "browser.search.update": False,
    "browser.sessionstore.resume_from_crash": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage": "about:blank",
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.tabs.warnOnClose": False,
    "browser.topsites.contile.enabled": False,
    "browser.urlbar.quicksuggest.enabled": False,
    "captivedetect.canonicalURL": "",
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.policy.firstRunURL": "",
    "extensions.blocklist.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.update.enabled": False,
    "media.gmp-manager.url": "",
    "media.gmp-provider.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.http.speculative-parallel-limit": 0,
    "network.predictor.enabled": False,
    "network.prefetch-next": False,
    "network.proxy.type": 0,
    "network.trr.mode": 5,
    "services.settings.server": "data:,#remote-settings-dummy/v1",
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.server": "",
    "toolkit.telemetry.unified": False,
}

# Waits in the browser until the startup import has run: Firefox turns
# browser.places.importBookmarksHTML off once it has.
WAIT_FOR_IMPORT = """
const done = arguments[arguments.length - 1];
const deadline = Date.now() + %d;
(function poll() {
  if (!Services.prefs.getBoolPref("browser.places.importBookmarksHTML", true)) {
    done(true);
  } else if (Date.now() > deadline) {
    done(false);
  } else {
    setTimeout(poll, 50);
  }
})();
""" % (IMPORT_SECONDS * 1000)


class FirefoxError(Exception):
    pass


def find_firefox():
    for candidate in (os.environ.get("FIREFOX"), shutil.which("firefox-esr"),
                      shutil.which("firefox")):
        if candidate:
            return candidate
    return None


def pref_line(name, value):
    return f"user_pref({json.dumps(name)}, {json.dumps(value)});\n"


def write_profile(profile, exchange, export_at_quit=True):
    """Prefs for a first start that imports `exchange` instead of the
    default bookmarks, exports to it at shutdown (unless `export_at_quit`
    is false) and listens for Marionette on a free port, which it writes to
    MarionetteActivePort."""
    prefs = dict(QUIET_PREFS)
    prefs.update({
        "marionette.port": 0,
        "browser.places.importBookmarksHTML": True,
        "browser.bookmarks.restore_default_bookmarks": False,
        "browser.bookmarks.autoExportHTML": export_at_quit,
        "browser.bookmarks.file": exchange,
    })
    with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as f:
        f.write("".join(pref_line(name, value) for name, value in prefs.items()))


class Marionette:
    """The few commands of Marionette's protocol that the run needs:
    length-prefixed JSON, [0, id, command, parameters] out,
    [1, id, error, result] back."""

    def __init__(self, port, deadline):
        self.socket = socket.create_connection(("127.0.0.1", port),
                                               timeout=max(1, deadline - time.monotonic()))
        self.buffer = b""
        self.next_id = 0
        hello = self.receive()
        if hello.get("marionetteProtocol") != 3:
            raise FirefoxError(f"unexpected Marionette greeting {hello}")

    def receive(self):
        while b":" not in self.buffer:
            self.read_more()
        length, self.buffer = self.buffer.split(b":", 1)
        length = int(length)
        while len(self.buffer) < length:
            self.read_more()
        message, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(message)

    def read_more(self):
        data = self.socket.recv(65536)
        if not data:
            raise FirefoxError("Marionette closed the connection")
        self.buffer += data

    def command(self, name, parameters, timeout):
        self.next_id += 1
        data = json.dumps([0, self.next_id, name, parameters]).encode("utf-8")
        self.socket.settimeout(timeout)
        self.socket.sendall(str(len(data)).encode("ascii") + b":" + data)
        while True:
            kind, message_id, error, result = self.receive()
            if kind == 1 and message_id == self.next_id:
                break
        if error:
            raise FirefoxError(f"{name}: {error.get('error')}: {error.get('message')}")
        return result

    def close(self):
        self.socket.close()


def wait_for_port(profile, process, deadline):
    path = os.path.join(profile, "MarionetteActivePort")
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise FirefoxError(f"Firefox ended at start, status {process.returncode}")
        try:
            with open(path, encoding="ascii") as f:
                text = f.read().strip()
            if text:
                return int(text)
        except (OSError, ValueError):
            pass
        time.sleep(0.05)
    raise FirefoxError(f"Firefox opened no Marionette port in {START_SECONDS} s")


def tail(path, lines=30):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def run_firefox(firefox, profile, log, session):
    """Starts Firefox on `profile`, opens a Marionette session in the chrome
    context, calls `session(marionette)` and quits Firefox cleanly; returns
    what `session` returned. Nothing of the run is left running."""
    command = [firefox, "--headless", "--no-remote", "--profile", profile, "--marionette",
               "--remote-allow-system-access", "about:blank"]
    # A home of its own, so that nothing of the run lands in the user's;
    # MOZ_REMOTE_SETTINGS_DEVTOOLS lets services.settings.server point the
    # remote settings away from the network, where Firefox would otherwise
    # look up its server's name.
    home = profile + ".home"
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"),
               MOZ_CRASHREPORTER_DISABLE="1", MOZ_REMOTE_SETTINGS_DEVTOOLS="1")
    os.mkdir(home)
    with open(log, "w", encoding="utf-8") as log_file:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log_file,
                                   stderr=subprocess.STDOUT, env=env, start_new_session=True)
    marionette = None
    try:
        deadline = time.monotonic() + START_SECONDS
        marionette = Marionette(wait_for_port(profile, process, deadline), deadline)
        marionette.command("WebDriver:NewSession", {}, START_SECONDS)
        marionette.command("Marionette:SetContext", {"value": "chrome"}, START_SECONDS)
        marionette.command("WebDriver:SetTimeouts", {"script": (IMPORT_SECONDS + 5) * 1000},
                           START_SECONDS)
        result = session(marionette)
        marionette.command("Marionette:Quit", {}, QUIT_SECONDS)
        marionette.close()
        marionette = None
        try:
            process.wait(timeout=QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise FirefoxError(f"Firefox did not end in {QUIT_SECONDS} s after the quit")
        if process.returncode != 0:
            raise FirefoxError(f"Firefox ended with status {process.returncode}")
        return result
    except (FirefoxError, OSError) as error:
        raise FirefoxError(f"{error}\n--- the end of Firefox's output ({log}):\n{tail(log)}")
    finally:
        if marionette:
            marionette.close()
        # Nothing of the run is left behind: a hang or a failure ends the
        # whole process group.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def execute(marionette, script, args=(), seconds=IMPORT_SECONDS):
    """Runs `script` in the chrome context as an asynchronous script: its
    last argument is the function it calls with its result."""
    return marionette.command("WebDriver:ExecuteAsyncScript",
                              {"script": script, "args": list(args)}, seconds + 10).get("value")


def wait_for_import(marionette):
    if not execute(marionette, WAIT_FOR_IMPORT):
        raise FirefoxError(f"Firefox did not import the file in {IMPORT_SECONDS} s")


def run_import(firefox, profile, exchange, log):
    """Starts Firefox on `profile`, waits for the import, removes the
    imported file and quits, so that the file is the export at the end."""
    def session(marionette):
        wait_for_import(marionette)
        os.remove(exchange)

    run_firefox(firefox, profile, log, session)


ROOTS = {"menu": "menu________", "toolbar": "toolbar_____", "unfiled": "unfiled_____"}
BOOKMARK, FOLDER, SEPARATOR = 1, 2, 3


def places_tree(database):
    """The bookmarks under the menu, toolbar and unfiled roots."""
    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    try:
        rows = connection.execute(
            "SELECT b.id, b.parent, b.type, b.title, p.url, b.guid FROM moz_bookmarks b "
            "LEFT JOIN moz_places p ON p.id = b.fk ORDER BY b.parent, b.position").fetchall()
    finally:
        connection.close()
    children = {}
    ids = {}
    for item_id, parent, kind, title, url, guid in rows:
        children.setdefault(parent, []).append((item_id, kind, title, url))
        ids[guid] = item_id

    def subtree(folder):
        items = []
        for item_id, kind, title, url in children.get(folder, []):
            if kind == BOOKMARK:
                items.append(("link", title, url))
            elif kind == FOLDER:
                items.append(("folder", title, subtree(item_id)))
            elif kind == SEPARATOR:
                items.append(("separator",))
            else:
                items.append(("unknown", kind, title))
        return items

    return {name: subtree(ids[guid]) if guid in ids else None for name, guid in ROOTS.items()}


def import_and_export(path, work, firefox=None):
    """Imports the bookmark file at `path` into a fresh profile in `work`;
    returns (tree, export), export being the text of Firefox's own file."""
    firefox = firefox or find_firefox()
    if not firefox:
        raise FirefoxError("no Firefox")
    profile = tempfile.mkdtemp(prefix="firefox-profile-", dir=work)
    exchange = os.path.join(profile, EXCHANGE_FILE)
    shutil.copyfile(path, exchange)
    write_profile(profile, exchange)
    run_import(firefox, profile, exchange, profile + ".log")
    if not os.path.isfile(exchange):
        raise FirefoxError(f"Firefox wrote no export at its shutdown ({profile}.log):\n"
                           f"{tail(profile + '.log')}")
    with open(exchange, encoding="utf-8", newline="") as f:
        export = f.read()
    return places_tree(os.path.join(profile, "places.sqlite")), export


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: " + __doc__.splitlines()[2].strip(), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="firefox_bookmarks_") as work:
        try:
            tree, export = import_and_export(sys.argv[1], work)
        except FirefoxError as error:
            print(error, file=sys.stderr)
            return 1
    json.dump(tree, sys.stdout, ensure_ascii=False, indent=1)
    print()
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="utf-8", newline="") as f:
            f.write(export)
    return 0


if __name__ == "__main__":
    sys.exit(main())
