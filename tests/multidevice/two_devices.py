#!/usr/bin/env python3
"""Two devices sharing one collection through Syncthing, each with `quillbook watch` running.

Two Syncthing peers talk over 127.0.0.1 only (no global or local discovery, no relays, no NAT,
no usage reporting); each peer's folder is a collection registered in its own HOME. Races are made
certain by pausing the peers' connection, writing on both sides, and resuming. After every
scenario, every line written on either side must be in the note, in a conflict copy, or in a
local history (`quillbook history`), and `conflicts list` must name every copy. At the end all
copies are resolved by a merge that keeps both sides, the peers converge byte for byte, Syncthing's
own files are in no index, and each index equals a cold build of its folder.

    two_devices.py --quillbook BUILD/quillbook [--keep]

Exits 77 (skipped) when syncthing is not installed.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ET

SKIP = 77
FOLDER = "notes"
SYNCTHING_OWN = (".stfolder", ".stversions", ".stignore", ".syncthing.")


def free_ports(n):
    socks, ports = [], []
    for _ in range(n):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        socks.append(s)
        ports.append(s.getsockname()[1])
    for s in socks:
        s.close()
    return ports


def fail(message):
    raise AssertionError(message)


class Peer:
    def __init__(self, base, name, quillbook):
        self.name = name
        self.quillbook = quillbook
        self.st_home = os.path.join(base, f"{name}-syncthing")
        self.home = os.path.join(base, f"{name}-home")
        self.notes = os.path.join(base, f"{name}-notes")
        self.log = os.path.join(base, f"{name}.log")
        self.key = f"key-{name}"
        self.syncthing = None
        self.watch = None
        self.watch_out = os.path.join(base, f"{name}-watch.out")
        os.makedirs(self.home)
        os.makedirs(self.notes)
        subprocess.run(["syncthing", "generate", f"--home={self.st_home}", "--no-default-folder"],
                       capture_output=True, check=True, env=self.env(st=True))
        self.id = subprocess.run(["syncthing", f"--home={self.st_home}", "--device-id"], capture_output=True,
                                 text=True, check=True, env=self.env(st=True)).stdout.strip()

    def env(self, st=False):
        e = dict(os.environ)
        e["HOME"] = self.home
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"):
            e.pop(k, None)
        if st:
            e.update(STNOUPGRADE="1", STNODEFAULTFOLDER="1", STNOUSAGEREPORTING="1")
        return e

    def configure(self, other, listen, gui):
        self.gui = gui
        path = os.path.join(self.st_home, "config.xml")
        tree = ET.parse(path)
        root = tree.getroot()
        for tag in ("folder", "device"):
            for e in root.findall(tag):
                root.remove(e)
        folder = ET.SubElement(root, "folder", id=FOLDER, label=FOLDER, path=self.notes, type="sendreceive",
                               rescanIntervalS="3600", fsWatcherEnabled="true", fsWatcherDelayS="1")
        # Without the element Syncthing reads 0, and then drops the older of two edits silently.
        ET.SubElement(folder, "maxConflicts").text = "10"
        for peer in (self, other):
            ET.SubElement(folder, "device", id=peer.id)
        for peer, port in ((self, listen[self.name]), (other, listen[other.name])):
            d = ET.SubElement(root, "device", id=peer.id, name=peer.name, compression="metadata", introducer="false")
            # Only a dials. When both dial the moment they are resumed, each attempt can stall in the
            # 20 s hello exchange (seen with Syncthing 1.19), and the pair misses its wait; b, with
            # discovery off, has no address for a and only accepts.
            dials = not (self.name == "b" and peer is other)
            ET.SubElement(d, "address").text = f"tcp://127.0.0.1:{port}" if dials else "dynamic"
        g = root.find("gui")
        g.set("enabled", "true")
        g.set("tls", "false")
        g.find("address").text = f"127.0.0.1:{gui}"
        key = g.find("apikey")
        if key is None:
            key = ET.SubElement(g, "apikey")
        key.text = self.key
        o = root.find("options")
        for tag in ("listenAddress", "globalAnnounceServer"):
            for e in o.findall(tag):
                o.remove(e)
        ET.SubElement(o, "listenAddress").text = f"tcp://127.0.0.1:{listen[self.name]}"
        for k, v in (("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"), ("relaysEnabled", "false"),
                     ("natEnabled", "false"), ("urAccepted", "-1"), ("autoUpgradeIntervalH", "0"),
                     ("crashReportingEnabled", "false"), ("startBrowser", "false"),
                     # Peers that were paused dial again within a second, not a minute.
                     ("reconnectionIntervalS", "1")):
            e = o.find(k)
            if e is None:
                e = ET.SubElement(o, k)
            e.text = v
        tree.write(path)

    # Syncthing's REST interface.
    def rest(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.gui}{path}", data=data, method=method,
                                     headers={"X-API-Key": self.key, "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            text = r.read().decode()
            return json.loads(text) if text.strip().startswith(("{", "[")) else text

    def start_syncthing(self):
        self.syncthing = subprocess.Popen(
            ["syncthing", "serve", f"--home={self.st_home}", "--no-browser", "--no-restart", f"--logfile={self.log}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env(st=True))

    def qb(self, *args, check=True):
        r = subprocess.run([self.quillbook, *args], capture_output=True, text=True, env=self.env(), timeout=60)
        if check and r.returncode != 0:
            fail(f"{self.name}: quillbook {' '.join(args)} failed ({r.returncode}): {r.stdout}{r.stderr}")
        return r

    def start_watch(self):
        self.watch_file = open(self.watch_out, "w")
        self.watch = subprocess.Popen([self.quillbook, "watch"], stdout=self.watch_file, stderr=subprocess.STDOUT,
                                      env=self.env())

    def stop_watch(self):
        if self.watch and self.watch.poll() is None:
            self.watch.send_signal(signal.SIGINT)
            try:
                self.watch.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.watch.kill()
                self.watch.wait()
        self.watch = None

    def watched(self):
        with open(self.watch_out) as f:
            return f.read()

    def stop(self):
        self.stop_watch()
        if self.syncthing and self.syncthing.poll() is None:
            self.syncthing.terminate()
            try:
                self.syncthing.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.syncthing.kill()

    def path(self, name):
        return os.path.join(self.notes, name)

    def write(self, name, text):
        # As another editor saves: a temporary file renamed over the note.
        target = self.path(name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        temp = os.path.join(os.path.dirname(target), f".{os.path.basename(name)}.editing")
        with open(temp, "w") as f:
            f.write(text)
        os.replace(temp, target)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def files(self):
        out = {}
        for dirpath, dirnames, filenames in os.walk(self.notes):
            rel_dir = os.path.relpath(dirpath, self.notes)
            if any(part.startswith(SYNCTHING_OWN) for part in rel_dir.split(os.sep)):
                continue
            for name in filenames:
                if name.startswith(SYNCTHING_OWN):
                    continue
                rel = os.path.normpath(os.path.join(rel_dir, name))
                with open(os.path.join(dirpath, name), "rb") as f:
                    out[rel] = f.read()
        return out


def note(note_id, body):
    return f"---\nid: {note_id}\ncreated: 2026-12-01T09:00:00Z\n---\n{body}"


def wait_for(what, condition, timeout=30.0, every=0.25):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if condition():
                return
        except (OSError, ValueError, urllib.error.URLError):
            pass
        time.sleep(every)
    fail(f"timed out waiting for {what}")


class Pair:
    def __init__(self, base, quillbook):
        self.a = Peer(base, "a", quillbook)
        self.b = Peer(base, "b", quillbook)
        l_a, l_b, g_a, g_b = free_ports(4)
        listen = {"a": l_a, "b": l_b}
        self.a.configure(self.b, listen, g_a)
        self.b.configure(self.a, listen, g_b)
        self.lines = set()  # every line either side wrote
        self.titles = set()  # every note title written, so the histories of gone notes are read too

    def peers(self):
        return (self.a, self.b)

    def other(self, peer):
        return self.b if peer is self.a else self.a

    def start(self):
        for p in self.peers():
            p.start_syncthing()
        for p in self.peers():
            wait_for(f"{p.name}'s REST interface", lambda p=p: p.rest("GET", "/rest/system/ping"))
        self.connect()
        for p in self.peers():
            collection = p.qb("collections", "add", p.notes, "--name", "Notes", "--mode", "quillbook", "--accept-risk").stdout
            p.qb("collections", "use", collection.strip())
            p.start_watch()

    def connected(self):
        return all(p.rest("GET", "/rest/system/connections")["connections"].get(self.other(p).id, {}).get("connected")
                   for p in self.peers())

    def connect(self):
        for p in self.peers():
            p.rest("POST", f"/rest/system/resume?device={self.other(p).id}")
        wait_for("the peers to connect", self.connected, timeout=40)

    def disconnect(self):
        for p in self.peers():
            p.rest("POST", f"/rest/system/pause?device={self.other(p).id}")
        wait_for("the peers to part", lambda: not any(
            p.rest("GET", "/rest/system/connections")["connections"].get(self.other(p).id, {}).get("connected")
            for p in self.peers()))

    def set_max_conflicts(self, n):
        for p in self.peers():
            p.rest("PATCH", f"/rest/config/folders/{FOLDER}", {"maxConflicts": n})
        wait_for("the folders to restart", lambda: all(
            p.rest("GET", f"/rest/db/status?folder={FOLDER}")["state"] == "idle" for p in self.peers()))

    def settled(self):
        for p in self.peers():
            p.rest("POST", f"/rest/db/scan?folder={FOLDER}")
        for p in self.peers():
            s = p.rest("GET", f"/rest/db/status?folder={FOLDER}")
            if s["state"] != "idle" or s["needTotalItems"] != 0:
                return False
            c = p.rest("GET", f"/rest/db/completion?folder={FOLDER}&device={self.other(p).id}")
            if c["completion"] < 100:
                return False
        return self.a.files() == self.b.files()

    def converge(self):
        # Equal twice in a row, a moment apart: a watch giving a file its identity is a change too.
        wait_for("the peers to converge", lambda: self.settled() and (time.sleep(1.5) or self.settled()), timeout=60)

    def write(self, peer, name, text):
        self.lines.update(line for line in text.split("\n") if line.strip() and not line.startswith(("---", "id:", "created:")))
        self.titles.add(os.path.splitext(name)[0])
        peer.write(name, text)

    def wait_indexed(self, peer, count_before, name):
        """Until the peer's watch has applied `name` once more than `count_before` times."""
        wait_for(f"{peer.name}'s watch to apply {name}",
                 lambda: peer.watched().count(f"\t{name}\n") > count_before, timeout=20)

    def applied(self, peer, name):
        return peer.watched().count(f"\t{name}\n")

    # The checks every scenario ends with.
    def everything_kept(self):
        found = set()
        for p in self.peers():
            for rel, data in p.files().items():
                if rel.endswith(".md"):
                    found.update(data.decode().split("\n"))
            listed = json.loads(p.qb("notes", "--json").stdout)
            titles = {n["title"] for n in listed} | self.titles
            for rel in p.files():
                if rel.endswith(".md") and "/" not in rel:
                    titles.add(os.path.splitext(rel)[0])
            for title in sorted(titles):
                r = p.qb("history", title, "--json", check=False)
                if r.returncode != 0:
                    continue
                for n in range(1, len(json.loads(r.stdout)) + 1):
                    found.update(p.qb("history", "show", title, f"@{n}").stdout.split("\n"))
        missing = sorted(self.lines - found)
        if missing:
            fail(f"lines lost: {missing}")

    def copies_listed(self):
        for p in self.peers():
            copies = sorted(rel for rel in p.files() if ".sync-conflict-" in rel and not rel.startswith(".trash"))
            listed = sorted(c["theirURL"] for c in json.loads(p.qb("conflicts", "list", "--json").stdout))
            if copies != listed:
                fail(f"{p.name}: conflict copies {copies} but `conflicts list` names {listed}")

    def write_indexed(self, peer, name, text):
        """Writes as another editor would, and waits until the peer's watch has applied it."""
        before = self.applied(peer, name)
        self.write(peer, name, text)
        self.wait_indexed(peer, before, name)

    def apart(self, *steps):
        """Runs the steps while the peers are apart, then lets them meet and converge."""
        self.disconnect()
        for step in steps:
            step()
        self.connect()
        self.converge()

    def race(self, writes):
        """Writes on both sides while the peers are apart; each write is indexed before they meet."""
        self.apart(*(lambda w=w: self.write_indexed(*w) for w in writes))


def scenario_concurrent_edits(pair):
    a, b = pair.a, pair.b
    pair.write(a, "Race.md", note("5E0C2A10-0000-4000-8000-000000000001", "# Race\nshared line\n"))
    pair.converge()
    pair.race([(a, "Race.md", note("5E0C2A10-0000-4000-8000-000000000001", "# Race\nshared line\nwritten on a\n")),
               (b, "Race.md", note("5E0C2A10-0000-4000-8000-000000000001", "# Race\nshared line\nwritten on b\n"))])


def scenario_rename_vs_edit(pair):
    a, b = pair.a, pair.b
    pair.write(a, "Draft.md", note("5E0C2A10-0000-4000-8000-000000000002", "draft line\n"))
    pair.converge()

    def rename():
        before = pair.applied(a, "Final.md")
        os.rename(a.path("Draft.md"), a.path("Final.md"))
        pair.wait_indexed(a, before, "Final.md")
    # Both files come to carry the note's id on both peers, each of which knew a different one.
    pair.titles.add("Final")
    pair.apart(rename, lambda: pair.write_indexed(
        b, "Draft.md", note("5E0C2A10-0000-4000-8000-000000000002", "draft line\nedited while a renamed\n")))


def scenario_delete_vs_edit(pair):
    a, b = pair.a, pair.b
    pair.write(a, "Doomed.md", note("5E0C2A10-0000-4000-8000-000000000003", "doomed line\n"))
    pair.converge()
    pair.apart(lambda: os.remove(a.path("Doomed.md")), lambda: pair.write_indexed(
        b, "Doomed.md", note("5E0C2A10-0000-4000-8000-000000000003", "doomed line\nedited while a deleted\n")))


def scenario_same_new_title(pair):
    a, b = pair.a, pair.b
    pair.race([(a, "Twin.md", note("5E0C2A10-0000-4000-8000-00000000000A", "twin made on a\n")),
               (b, "Twin.md", note("5E0C2A10-0000-4000-8000-00000000000B", "twin made on b\n"))])


def scenario_task_ticked_on_both(pair):
    a, b = pair.a, pair.b
    pair.write(a, "Chores.md", note("5E0C2A10-0000-4000-8000-000000000004", "- [ ] water the plants\n"))
    pair.converge()

    def tick(p, extra):
        tasks = [t for t in json.loads(p.qb("tasks", "--json").stdout) if t.get("noteTitle") == "Chores"]
        if len(tasks) != 1:
            fail(f"{p.name}: expected the one task of Chores, got {tasks}")
        # The commands write the file and bring the index up to date themselves: a deliberate edit,
        # which the watch then sees as current.
        p.qb("task", "done", tasks[0]["id"])
        # A comment line apart, so the two sides surely differ.
        p.qb("task", "comment", tasks[0]["id"], extra)
        body = p.read("Chores.md").split("\n---\n", 1)[1]
        pair.lines.update(line for line in body.split("\n") if line.strip())
    pair.apart(lambda: tick(a, "ticked on a"), lambda: tick(b, "ticked on b"))
    pair.lines.discard("- [ ] water the plants")  # ticked on purpose on both sides


def scenario_race_without_conflict_copies(pair):
    a, b = pair.a, pair.b
    pair.set_max_conflicts(0)
    pair.write(a, "Lost.md", note("5E0C2A10-0000-4000-8000-000000000005", "# Lost\n"))
    pair.converge()
    pair.race([(a, "Lost.md", note("5E0C2A10-0000-4000-8000-000000000005", "# Lost\nonly a wrote this\n")),
               (b, "Lost.md", note("5E0C2A10-0000-4000-8000-000000000005", "# Lost\nonly b wrote this\n"))])
    # No copy: one of the two lines lives on only in the losing side's history.
    if any(".sync-conflict-" in rel and "Lost" in rel for rel in pair.a.files()):
        fail("maxConflicts 0 still left a conflict copy of Lost.md")
    pair.set_max_conflicts(10)


# Scenarios known not to pass yet, run with --pending.
PENDING = []

SCENARIOS = [
    ("concurrent edits of one note", scenario_concurrent_edits),
    ("rename on one side, edit on the other", scenario_rename_vs_edit),
    ("delete on one side, edit on the other", scenario_delete_vs_edit),
    ("the same new title on both", scenario_same_new_title),
    ("a task ticked on both", scenario_task_ticked_on_both),
    ("a race with maxConflicts 0", scenario_race_without_conflict_copies),
]


def resolve_all(pair):
    a = pair.a
    for copy in json.loads(a.qb("conflicts", "list", "--json").stdout):
        a.qb("conflicts", "resolve", copy["id"], "--take", "merge", "--conflict-take", "both")
    pair.converge()
    for p in pair.peers():
        left = json.loads(p.qb("conflicts", "list", "--json").stdout)
        if left:
            fail(f"{p.name}: copies left after resolving: {left}")


def listed(peer):
    """The index as the listings give it, in an order of its own (listings sort by date, and two
    notes written in the same second may come either way)."""
    out = {}
    for k in ("notes", "tasks", "tags"):
        rows = json.loads(peer.qb(k, "--json").stdout)
        out[k] = sorted(rows, key=lambda r: json.dumps(r, sort_keys=True))
    return out


def index_checks(pair):
    for p in pair.peers():
        p.stop_watch()
    for p in pair.peers():
        # Files of Syncthing's own that a note scan could mistake for notes.
        os.makedirs(p.path(".stversions"), exist_ok=True)
        with open(p.path(".stversions/Race~20261201-090000.md"), "w") as f:
            f.write("an old version Syncthing keeps\n")
        with open(p.path(".syncthing.Race.md.tmp"), "w") as f:
            f.write("a transfer under way\n")
        live = listed(p)
        for n in live["notes"]:
            if any(part.startswith(SYNCTHING_OWN) for part in n.get("fileURL", "").split("/")):
                fail(f"{p.name}: Syncthing's file {n['fileURL']} is indexed")
        p.qb("index", "--rebuild")
        cold = listed(p)
        if live != cold:
            fail(f"{p.name}: the index differs from a cold build:\n{json.dumps(live, indent=1)}\n---\n{json.dumps(cold, indent=1)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillbook", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--pending", action="store_true", help="also the scenarios known not to pass yet")
    args = parser.parse_args()
    if not shutil.which("syncthing"):
        print("syncthing is not installed (scripts/install-deps installs it)")
        return SKIP
    base = tempfile.mkdtemp(prefix="qb-two-devices-")
    pair = Pair(base, os.path.abspath(args.quillbook))
    started = time.monotonic()
    try:
        pair.start()
        for title, run in SCENARIOS + (PENDING if args.pending else []):
            t = time.monotonic()
            run(pair)
            pair.everything_kept()
            pair.copies_listed()
            print(f"ok  {title} ({time.monotonic() - t:.1f} s)", flush=True)
        resolve_all(pair)
        pair.everything_kept()
        if pair.a.files() != pair.b.files():
            fail("the peers differ after resolving")
        print("ok  every copy resolved; the peers are byte for byte the same", flush=True)
        index_checks(pair)
        print("ok  Syncthing's files are in no index; each index equals a cold build", flush=True)
    except AssertionError as e:
        print(f"FAILED: {e}\n(kept in {base})")
        args.keep = True
        return 1
    finally:
        for p in pair.peers():
            p.stop()
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
        print(f"{time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
