#!/usr/bin/env python3
"""The console's clients for bench/console.sh, and its figures.

  console_client.py measure URL LOG OUT [--rounds N --phase S --settle S --tiles N
                                         --commands N --requests N --clients N
                                         --chromium PROGRAM]
      drives the wall's console at URL (as the wall printed it, with its
      token) while the wall writes its frame log (tests/frame_log.cpp) and
      its read-backs (bench/read_log.cpp) into LOG: passes per second with
      no page, one and four pages open (and one real page in PROGRAM,
      headless, if given), in --rounds rounds of --phase seconds; --commands
      angle commands with no page and with one; --requests requests from
      --clients clients at once, --rounds times. Figures to OUT (JSON).
  console_client.py idle LOG OUT [--rounds N --phase S]
      the same wall without a console: passes per second.
  console_client.py table OUT...
      the tables, in Markdown, from the figures of each wall (OUT's name:
      single or six; NAME-idle-before.json and NAME-idle-after.json beside
      it, the idle runs' figures).

Every time here is time.monotonic(), CLOCK_MONOTONIC, the logs' clock.
"""
import argparse
import bisect
import glob
import http.client
import json
import multiprocessing
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))] if values else None


# --- the logs -------------------------------------------------------------------
def passes_of(path):
    """A process's passes from its frame log: [frustums, end] each, end the
    end of its last swap (s). A pass draws every window of the process (a
    glFrustum each), then swaps them all: a swap with no glFrustum before it
    belongs to the pass of the swap before."""
    passes, frustums = [], []
    with open(path) as log:
        for line in log:
            if line.startswith("glFrustum"):
                frustums.append(line)
            elif line.startswith("swap end"):
                end = int(line.split()[2]) / 1e9
                if frustums or not passes:
                    passes.append([tuple(frustums), end])
                    frustums = []
                else:
                    passes[-1][1] = end
    return passes


def ranks_of(log):
    """Every process's passes, tile 1's first (rank-0, or rank-x alone)."""
    return [passes_of(p) for p in sorted(glob.glob(os.path.join(log, "rank-*")))]


def reads_of(log):
    """Every process's read-backs, tile 1's first: (begin, end, 'WxH') each."""
    ranks = []
    for path in sorted(glob.glob(os.path.join(log, "reads-rank-*"))):
        with open(path) as f:
            ranks.append([(int(b) / 1e9, int(e) / 1e9, w + "x" + h) for _, w, h, b, e in map(str.split, f)])
    return ranks


def window(passes, t0, t1):
    """The ends of the passes that ended between t0 and t1."""
    return [p[1] for p in passes if t0 <= p[1] <= t1]


def rate(passes, t0, t1):
    ends = window(passes, t0, t1)
    return (len(ends) - 1) / (ends[-1] - ends[0]) if len(ends) > 2 else None


def live_figures(passes, reads, t0, t1, tiles):
    """Between t0 and t1, from tile 1's process's passes and every
    process's reads: live pictures a second (a picture reads every tile
    back once), the median pass (ms) with no read-back in it and with one,
    the median read-back of one tile (ms), and the mean pass against the
    mean of those with no read-back: what the live pictures cost, seen
    within the phase (so without the drift of a shared machine's load
    between phases, and without what the server's thread takes)."""
    ends = window(passes, t0, t1)
    mine = [r for r in (reads[0] if reads else []) if t0 <= r[0] <= t1]
    starts = [r[0] for r in mine]
    usual, live = [], []
    for a, b in zip(ends, ends[1:]):
        i = bisect.bisect_right(starts, a)
        (live if i < len(starts) and starts[i] < b else usual).append((b - a) * 1e3)
    every = [(r[1] - r[0]) * 1e3 for rank in reads for r in rank if t0 <= r[0] <= t1]
    per_picture = tiles / max(len(reads), 1)  # the tiles that tile 1's process reads for one
    within = statistics.mean(usual + live) / statistics.mean(usual) - 1 if live and usual else None
    return {"live": len(mine) / per_picture / (t1 - t0), "usual": med(usual), "live_pass": med(live),
            "read": med(every), "read_size": mine[0][2] if mine else None, "within": within}


# --- tile 1's process's threads --------------------------------------------------------
def tile1_process(log):
    """The pid of the wall's process that serves the console: the one whose
    frame log goes to `log`, and rank 0 if there are ranks."""
    mine = ("FRAME_LOG=" + log).encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        rank = [v for v in env if v.startswith(b"OMPI_COMM_WORLD_RANK=")]
        if mine in env and rank in ([], [b"OMPI_COMM_WORLD_RANK=0"]):
            return int(pid)
    return None


def cpu(pid):
    """The CPU seconds so far of the process's threads (schedstat's time on
    the processor, in ns): the pass's (the main thread), Mesa's renderer's
    (llvmpipe-N), and the others (the console's server among them)."""
    spent = {"pass": 0.0, "mesa": 0.0, "other": 0.0}
    if pid is None:
        return spent
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read()
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns = int(f.read().split()[0])
        except OSError:
            continue
        group = "pass" if int(tid) == pid else "mesa" if name.startswith("llvmpipe") else "other"
        spent[group] += ns / 1e9
    return spent


def busy(before, after, seconds):
    """Cores busy, by group, between two readings of cpu()."""
    return {k: (after[k] - before[k]) / seconds for k in before}


# --- the console's clients ---------------------------------------------------------
class Console:
    def __init__(self, url):
        u = urllib.parse.urlsplit(url)
        self.url, self.host, self.port = url, u.hostname, u.port
        self.token = urllib.parse.parse_qs(u.fragment)["token"][0]

    def connect(self, timeout=15):
        return http.client.HTTPConnection(self.host, self.port, timeout=timeout)

    def ask(self, conn, path, body=None):
        """One request on the open connection: (status, headers, body)."""
        headers = {"Authorization": "Bearer " + self.token}
        if body is not None:
            headers["Content-Type"] = "application/json"
            conn.request("POST", path, json.dumps(body), headers)
        else:
            conn.request("GET", path, headers=headers)
        answer = conn.getresponse()
        return answer.status, answer.headers, answer.read()


class Page:
    """What the console's page does while it is open: the live picture, one
    after another, each newer than the last; /api/state every 0.5 s,
    /api/tiles every 1 s, /api/models every 2 s, each that long after the
    one before came back. Like a browser, on two connections: the live
    picture's, and the others'."""

    def __init__(self, console):
        self.console, self.stop = console, threading.Event()
        self.frames = []  # (time, bytes) of every live picture
        self.failures = 0
        self.conns = [console.connect(), console.connect()]
        self.threads = [threading.Thread(target=self.live), threading.Thread(target=self.polls)]
        for t in self.threads:
            t.start()

    def live(self):
        frame = 0
        while not self.stop.is_set():
            try:
                status, headers, body = self.console.ask(self.conns[0], "/api/live?after=%d" % frame)
            except (OSError, http.client.HTTPException):  # (closed under it, when stopped)
                self.failures += not self.stop.is_set()
                return
            if status == 200:
                frame = int(headers["X-Tilewall-Frame"])
                self.frames.append((time.monotonic(), len(body)))
            else:
                self.failures += 1
                self.stop.wait(0.5)

    def polls(self):
        every = {"/api/state": 0.5, "/api/tiles": 1.0, "/api/models": 2.0}
        due = dict.fromkeys(every, 0.0)
        while not self.stop.is_set():
            path = min(due, key=due.get)
            if self.stop.wait(max(0.0, due[path] - time.monotonic())):
                return
            try:
                status, _, _ = self.console.ask(self.conns[1], path)
            except (OSError, http.client.HTTPException):  # (closed under it, when stopped)
                self.failures += not self.stop.is_set()
                return
            self.failures += status != 200
            due[path] = time.monotonic() + every[path]

    def close(self):
        self.stop.set()
        for c in self.conns:
            if c.sock is not None:
                c.sock.shutdown(2)  # ends a live request still waiting for its picture
            c.close()
        for t in self.threads:
            t.join()


class Chromium:
    """The console's own page in headless Chromium, on this machine."""

    def __init__(self, console, program):
        self.frames, self.failures = [], 0
        self.profile = tempfile.mkdtemp(prefix="tilewall-console-chromium.")
        self.process = subprocess.Popen(
            [program, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-extensions", "--user-data-dir=" + self.profile, console.url],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env={k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")})

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def open_pages(console, kind, chromium=None):
    """kind: a number of pages, or 'chromium' for the real one."""
    return [Chromium(console, chromium)] if kind == "chromium" else [Page(console) for _ in range(kind)]


def close_pages(pages):
    for p in pages:
        p.close()


# --- what the benchmark does ----------------------------------------------------------
def phases(console, rounds, phase, settle, chromium, pid):
    """Phases of no page, one and four pages (and the real page), in
    alternating order: each opens its pages, lets the wall settle into them
    (its live pictures start, or stop 1.5 s after the last ask; Chromium
    starts), then is measured for `phase` seconds."""
    kinds = [0, 1, 4] + (["chromium"] if chromium else [])
    done = []
    for k in range(rounds):
        for kind in (kinds if k % 2 == 0 else kinds[::-1]):
            pages = open_pages(console, kind, chromium)
            time.sleep(settle + (2 if kind == "chromium" else 0))
            t0, c0 = time.monotonic(), cpu(pid)
            time.sleep(phase)
            t1, c1 = time.monotonic(), cpu(pid)
            frames = [f for p in pages for f in p.frames if t0 <= f[0] <= t1]
            failures = sum(p.failures for p in pages)
            close_pages(pages)
            done.append({"pages": kind, "round": k, "t0": t0, "t1": t1, "failures": failures,
                         "cpu": busy(c0, c1, t1 - t0),
                         "received": len(frames) / (t1 - t0) / max(len(pages), 1),
                         "jpeg": med([f[1] for f in frames])})
    return done


def commands(console, count, pages, turn):
    """`count` angle commands, 45 and 60 degrees in turn, each at a random
    moment of the pass, with `pages` pages open: when sent, when answered."""
    opened = open_pages(console, pages)
    time.sleep(2)
    conn, sent = console.connect(), []
    for _ in range(count):
        time.sleep(random.uniform(0.25, 0.45))
        angle = (45, 60)[turn[0] % 2]
        turn[0] += 1
        t0 = time.monotonic()
        status, _, body = console.ask(conn, "/api/view", {"angle": angle})
        t1 = time.monotonic()
        ok = status == 200 and json.loads(body)["angle"] == angle
        sent.append({"pages": pages, "angle": angle, "sent": t0, "answered": t1, "ok": ok})
    time.sleep(0.5)
    conn.close()
    close_pages(opened)
    return sent


def shown(ranks, sent):
    """For each command: the passes from the one under way when it was sent
    (on tile 1) to the one that shows its angle (the first whose frustums
    are those the wall drew just before the next command), and the time (ms)
    until that pass's last swap ended on every process."""
    for k, c in enumerate(sent):
        until = sent[k + 1]["sent"] if k + 1 < len(sent) else c["answered"] + 0.4
        c["passes"], c["shown"], ends = None, None, []
        for r, passes in enumerate(ranks):
            at_end = [p[1] for p in passes]
            first = bisect.bisect_right(at_end, c["sent"])  # the pass under way
            steady = bisect.bisect_left(at_end, until) - 1
            target = passes[steady][0]
            if first == 0 or steady < first or passes[first - 1][0] == target:
                break  # (nothing new to be seen)
            at = next(i for i in range(first, steady + 1) if passes[i][0] == target)
            ends.append(passes[at][1])
            if r == 0:
                c["passes"] = at - first
        if ends and len(ends) == len(ranks):
            c["shown"] = (max(ends) - c["sent"]) * 1e3


KINDS = ("GET /api/state", "GET /api/tiles", "POST /api/view")


def client(console, requests, counter, lock, start, out):
    """One of the loop's clients, on a connection of its own: requests by
    the shared count until `requests` are done; each one's kind by its
    number, in turn: GET /api/state, GET /api/tiles, POST /api/view an
    observer."""
    conn = console.connect(timeout=30)
    start.wait()
    done = []
    while True:
        with lock:
            k = counter.value
            counter.value += 1
        if k >= requests:
            break
        kind = k % 3
        t0 = time.monotonic()
        try:
            if kind == 2:
                status, _, _ = console.ask(conn, "/api/view", {"observer": ((k // 3) % 21 - 10) * 0.5})
            else:
                status, _, _ = console.ask(conn, KINDS[kind].split()[1])
        except (OSError, http.client.HTTPException) as e:
            status = type(e).__name__
            conn.close()
            conn = console.connect(timeout=30)
        done.append((kind, t0, time.monotonic(), status))
    conn.close()
    out.put(done)


def loop(console, requests, clients, pid):
    """The loop: `clients` processes (so that no interpreter's lock holds
    them back) sharing `requests` requests."""
    counter, lock = multiprocessing.Value("i", 0, lock=False), multiprocessing.Lock()
    start, out = multiprocessing.Barrier(clients + 1), multiprocessing.Queue()
    procs = [multiprocessing.Process(target=client, args=(console, requests, counter, lock, start, out))
             for _ in range(clients)]
    for p in procs:
        p.start()
    start.wait()
    t0, c0 = time.monotonic(), cpu(pid)
    done = [r for _ in procs for r in out.get()]
    t1, c1 = time.monotonic(), cpu(pid)
    for p in procs:
        p.join()
    statuses = {}
    for r in done:
        statuses[str(r[3])] = statuses.get(str(r[3]), 0) + 1
    return {"t0": t0, "t1": t1, "requests": len(done), "clients": clients, "statuses": statuses,
            "cpu": busy(c0, c1, t1 - t0),
            "times": {KINDS[k]: [(r[2] - r[1]) * 1e3 for r in done if r[0] == k] for k in range(3)}}


def measure(a):
    console = Console(a.url)
    conn = console.connect()
    for _ in range(300):  # until the wall has been passing a while
        status, _, body = console.ask(conn, "/api/state")
        if status == 200 and json.loads(body)["pass"] > 100:
            break
        time.sleep(0.1)
    conn.close()
    time.sleep(1)
    pid = tile1_process(a.log)
    figures = {"tiles": a.tiles, "phases": phases(console, a.rounds, a.phase, a.settle, a.chromium, pid)}
    turn = [0]
    figures["commands"] = commands(console, a.commands, 0, turn) + commands(console, a.commands, 1, turn)
    # A page's connections end on the server's side once their live asks
    # have waited out (3 s): then the loop has all 16.
    time.sleep(4)
    figures["loops"] = []
    for _ in range(a.rounds):
        before, c0 = time.monotonic(), cpu(pid)
        time.sleep(3)
        c1 = cpu(pid)
        figures["loops"].append(dict(loop(console, a.requests, a.clients, pid), before=before,
                                     cpu_before=busy(c0, c1, time.monotonic() - before)))
        time.sleep(0.5)
    ranks, reads = ranks_of(a.log), reads_of(a.log)
    for p in figures["phases"]:
        p["rate"] = rate(ranks[0], p["t0"], p["t1"])
        p.update(live_figures(ranks[0], reads, p["t0"], p["t1"], a.tiles))
    shown(ranks, figures["commands"])
    for lp in figures["loops"]:
        lp["rate_before"] = rate(ranks[0], lp["before"], lp["t0"])
        lp["rate_during"] = rate(ranks[0], lp["t0"], lp["t1"])
    with open(a.out, "w") as f:
        json.dump(figures, f)


def idle(a):
    """The wall with no console: passes per second in `rounds` spells."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ranks = ranks_of(a.log)
        if ranks and len(ranks[0]) > 100:
            break
        time.sleep(0.2)
    time.sleep(1)
    spells = []
    for _ in range(a.rounds):
        t0 = time.monotonic()
        time.sleep(a.phase)
        spells.append((t0, time.monotonic()))
    time.sleep(0.2)
    ranks = ranks_of(a.log)
    with open(a.out, "w") as f:
        json.dump({"rates": [rate(ranks[0], t0, t1) for t0, t1 in spells]}, f)


# --- the tables --------------------------------------------------------------------------
def f1(v, unit=""):
    return "-" if v is None else "%.1f%s" % (v, unit)


def f2(v, unit=""):
    return "-" if v is None else "%.2f%s" % (v, unit)


def percent(share):
    return "-" if share is None else "%+.1f %%" % (100 * share)


def cost(f, kind):
    """The pass's time with pages of `kind` open against with none, as a
    share more: the median over the rounds of each round's two phases (near
    in time, so that the machine's load has drifted less between them)."""
    shares = []
    for k in {p["round"] for p in f["phases"]}:
        r = {p["pages"]: p["rate"] for p in f["phases"] if p["round"] == k}
        if r.get(0) and r.get(kind):
            shares.append(r[0] / r[kind] - 1)
    return med(shares)


def table(a):
    walls = []
    for path in a.out:
        with open(path) as f:
            figures = json.load(f)
        for when in ("before", "after"):
            idle_path = path[:-len(".json")] + "-idle-%s.json" % when
            if os.path.exists(idle_path):
                with open(idle_path) as f:
                    figures["idle-" + when] = json.load(f)["rates"]
        walls.append((os.path.basename(path)[:-len(".json")], figures))
    title = {"single": "single process, 6 tiles of 250x250", "six": "six processes, 6 tiles of 1920x1080"}
    kinds = ["chromium"] if any(p["pages"] == "chromium" for _, f in walls for p in f["phases"]) else []

    def rates(f, kind):
        return med([p["rate"] for p in f["phases"] if p["pages"] == kind])

    print("| wall | console off: before / after | console on, no page | one page | four pages |%s one page's cost of the pass | four pages' |%s" % (
        " Chromium's page |" if kinds else "", " Chromium's page's |" if kinds else ""))
    print("|---|---|---|---|---|---|---|" + ("---|---|" if kinds else ""))
    for name, f in walls:
        r = {k: rates(f, k) for k in [0, 1, 4] + kinds}
        print("| %s | %s | %s | %s | %s |%s %s | %s |%s" % (
            title.get(name, name), "%s / %s" % (f1(med(f.get("idle-before", []))), f1(med(f.get("idle-after", [])))), f1(r[0]), f1(r[1]), f1(r[4]),
            " %s |" % f1(r["chromium"]) if kinds else "", percent(cost(f, 1)), percent(cost(f, 4)),
            " %s |" % percent(cost(f, "chromium")) if kinds else ""))
    print()
    print("| wall | pages | live pictures a second | each page got a second | JPEG | the pass without a live picture | with one | a tile's read-back (glReadPixels) | the live pictures' time a second | the mean pass against those without |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, f in walls:
        for kind in [1, 4] + kinds:
            ps = [p for p in f["phases"] if p["pages"] == kind]
            live, usual, lpass = med([p["live"] for p in ps]), med([p["usual"] for p in ps]), med([p["live_pass"] for p in ps])
            spent = live * (lpass - usual) if None not in (live, usual, lpass) else None
            size = next((p["read_size"] for p in ps if p["read_size"]), "")
            got = "-" if kind == "chromium" else f1(med([p["received"] for p in ps]))
            jpeg = "-" if kind == "chromium" or not med([p["jpeg"] for p in ps]) else f1(med([p["jpeg"] for p in ps]) / 1024, " KiB")
            within = med([p["within"] for p in ps])
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                title.get(name, name), "Chromium" if kind == "chromium" else kind, f1(live), got, jpeg,
                f2(usual, " ms"), f2(lpass, " ms"), f2(med([p["read"] for p in ps]), " ms of " + size),
                "-" if spent is None else "%.0f ms (%.1f %%)" % (spent, spent / 10),
                percent(within)))
    print()
    unseen = 0
    print("| wall | pages open | commands seen | answered: median / 90th | shown on every tile: passes after the one under way, median / most | ms, median / 90th |")
    print("|---|---|---|---|---|---|")
    for name, f in walls:
        for n in (0, 1):
            cs = [c for c in f["commands"] if c["pages"] == n]
            ok = [c for c in cs if c["ok"] and c["shown"] is not None]
            answered = [(c["answered"] - c["sent"]) * 1e3 for c in ok]
            ms = [c["shown"] for c in ok]
            ps = [c["passes"] for c in ok]
            print("| %s | %d | %d of %d | %s / %s | %s / %s | %s / %s |" % (
                title.get(name, name), n, len(ok), len(cs), f1(med(answered)), f1(pct(answered, 0.9), " ms"),
                "-" if not ps else "%g" % med(ps), max(ps) if ps else "-", f1(med(ms)), f1(pct(ms, 0.9), " ms")))
            unseen += len(cs) - len(ok)
    print()
    refused = 0
    print("| wall | requests, clients | answers, all rounds | time | requests a second | median / 90th: GET /api/state | GET /api/tiles | POST /api/view | passes a second before | during | during/before |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for name, f in walls:
        lps = f["loops"]
        statuses = {}
        for lp in lps:
            for k, v in lp["statuses"].items():
                statuses[k] = statuses.get(k, 0) + v
        refused += sum(v for k, v in statuses.items() if k != "200")
        took = med([lp["t1"] - lp["t0"] for lp in lps])
        times = " | ".join("%s / %s" % (f1(med(t)), f1(pct(t, 0.9), " ms")) for t in
                           ([x for lp in lps for x in lp["times"][k]] for k in KINDS))
        before, during = med([lp["rate_before"] for lp in lps]), med([lp["rate_during"] for lp in lps])
        ratio = med([lp["rate_during"] / lp["rate_before"] for lp in lps if lp["rate_before"] and lp["rate_during"]])
        print("| %s | %d, %d | %s | %s | %s | %s | %s | %s | %s |" % (
            title.get(name, name), lps[0]["requests"], lps[0]["clients"],
            ", ".join("%s: %d" % kv for kv in sorted(statuses.items())), f2(took, " s"),
            f1(med([lp["requests"] / (lp["t1"] - lp["t0"]) for lp in lps])), times, f1(before), f1(during), f2(ratio)))
    print()
    print("| wall | tile 1's process, cores busy: | the pass's thread | Mesa's threads | the other threads (the console's server among them) |")
    print("|---|---|---|---|---|")
    for name, f in walls:
        spells = [("no page", [p["cpu"] for p in f["phases"] if p["pages"] == 0]),
                  ("one page", [p["cpu"] for p in f["phases"] if p["pages"] == 1]),
                  ("four pages", [p["cpu"] for p in f["phases"] if p["pages"] == 4]),
                  ("before the requests", [lp["cpu_before"] for lp in f["loops"]]),
                  ("during them", [lp["cpu"] for lp in f["loops"]])]
        for what, readings in spells:
            print("| %s | %s | %s | %s | %s |" % ((title.get(name, name), what) + tuple(
                f2(med([r[k] for r in readings])) for k in ("pass", "mesa", "other"))))
    print()
    failures = sum(p["failures"] for _, f in walls for p in f["phases"])
    for name, f in walls:
        if name == "six":
            within = med([p["within"] for p in f["phases"] if p["pages"] == 1])
            print("the live picture's cost of the pass at six tiles of 1920x1080: %s, one page against none; %s within the phase" % (
                percent(cost(f, 1)), percent(within)))
    # What makes the figures meaningless: the benchmark fails.
    for count, what in ((failures, "of the pages' requests failed"), (unseen, "commands were not seen on every tile"),
                        (refused, "of the loops' requests were not answered 200")):
        if count:
            print("console_client.py: %d %s" % (count, what), file=sys.stderr)
    return 1 if failures or unseen or refused else 0


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="what", required=True)
    m = sub.add_parser("measure")
    m.add_argument("url")
    i = sub.add_parser("idle")
    for s in (m, i):
        s.add_argument("log")
        s.add_argument("out")
        s.add_argument("--rounds", type=int, default=3)
        s.add_argument("--phase", type=float, default=4)
    m.add_argument("--settle", type=float, default=2)
    m.add_argument("--tiles", type=int, default=6)
    m.add_argument("--commands", type=int, default=20)
    m.add_argument("--requests", type=int, default=2000)
    m.add_argument("--clients", type=int, default=16)
    m.add_argument("--chromium")
    t = sub.add_parser("table")
    t.add_argument("out", nargs="+")
    a = p.parse_args()
    sys.exit({"measure": measure, "idle": idle, "table": table}[a.what](a))


if __name__ == "__main__":
    main()
