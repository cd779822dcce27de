#!/usr/bin/env python3
"""The head tracker's tests' own tools, computed here and not taken from the wall.

  track_tool.py port
      a UDP port on 127.0.0.1 that is free now
  track_tool.py hold PORT SECONDS
      holds 127.0.0.1:PORT (UDP) for SECONDS, saying "held" once it does
  track_tool.py send PORT POSES
      sends each pose of the file POSES (a line "x y z" or "x y z qw qx qy qz")
      as an OSC message /tilewall/head to 127.0.0.1:PORT, GAP seconds apart
      (environment TRACK_GAP, default 0), and prints, a line each, the
      monotonic clock's nanoseconds once it was sent and the pose as the
      tracker's floats give it
  track_tool.py junk PORT
      sends four datagrams that are no pose: another address, ",ffi", a
      message cut short, random bytes; prints how many
  track_tool.py path URL PATH.csv UNTIL
      asks the console at URL (its line, with the token) for /api/state
      until its pass reaches UNTIL, and checks the head of each answer
      against PATH.csv interpolated at (pass - 1) / 60 s (the fixed clock of
      the pass that stepped to it), within 1e-9; prints how many answers fell
      before the first line, between lines and after the last, how many were
      wrong, and the first wrong one
  track_tool.py passes ROOM WINDOWS POSES LOG...
      for each frame log (tests/frame_log.cpp), one line a pass: the index of
      the pose (in POSES, the lines that send printed, or "x y z" a line)
      whose frustums the pass drew in every window, or -1 for none; the pass's
      last swap's end. WINDOWS: the windows a log's process draws
      (6 for the single process, 1 for each of the wall's processes); the
      tiles are the log's own in order (rank-R: tile R + 1, rank-x: 1..6).
  track_tool.py latency SENT LOG...
      from the lines of send (SENT) and the frame logs' poses (LOG.poses, as
      passes left them; the first is tile 1's process's, which reads the
      tracker): whether every log's passes drew the same poses, whether each
      pass but the first drew a pose, whether in the order sent, how many
      poses were drawn, then for each pose sent the passes from the one
      under way when it was sent (the first whose swap ended after it) to
      the first that drew it or a later one; on a second line, a summary of
      those and of the milliseconds from the sending to the end of the last
      swap of the pass that drew it
"""
import json
import math
import os
import random
import socket
import struct
import sys
import time


def pad(data):
    """OSC's strings and blobs: NUL-terminated, padded to 4 bytes."""
    data += b"\0"
    return data + b"\0" * (-len(data) % 4)


def message(address, tags, values):
    body = pad(address.encode()) + pad(tags.encode())
    for tag, value in zip(tags[1:], values):
        body += struct.pack(">f", value) if tag == "f" else struct.pack(">i", value)
    return body


def as_float(v):
    return struct.unpack(">f", struct.pack(">f", v))[0]


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_poses(path):
    poses = []
    for line in open(path):
        fields = line.split()
        if fields:
            # The lines of send: the time first.
            values = [float(v) for v in (fields[1:] if len(fields) in (4, 8) else fields)]
            poses.append(values)
    return poses


def slerp(a, b, u):
    dot = sum(x * y for x, y in zip(a, b))
    if dot < 0:
        b = [-x for x in b]
        dot = -dot
    angle = math.acos(min(1.0, dot))
    if angle < 1e-12:
        wa, wb = 1 - u, u
    else:
        wa, wb = math.sin((1 - u) * angle) / math.sin(angle), math.sin(u * angle) / math.sin(angle)
    q = [wa * x + wb * y for x, y in zip(a, b)]
    length = math.sqrt(sum(x * x for x in q))
    return [x / length for x in q]


def interpolate(rows, t):
    """rows: [t, x, y, z(, qw, qx, qy, qz)], strictly increasing in t."""
    if t <= rows[0][0]:
        return rows[0][1:]
    if t >= rows[-1][0]:
        return rows[-1][1:]
    k = max(i for i in range(len(rows)) if rows[i][0] <= t)
    a, b = rows[k], rows[k + 1]
    u = (t - a[0]) / (b[0] - a[0])
    pose = [a[1 + i] + u * (b[1 + i] - a[1 + i]) for i in range(3)]
    if len(a) == 8:
        # The orientations normalised first, as a tracker's may not be.
        qa = [v / math.sqrt(sum(w * w for w in a[4:])) for v in a[4:]]
        qb = [v / math.sqrt(sum(w * w for w in b[4:])) for v in b[4:]]
        pose += slerp(qa, qb, u)
    return pose


def read_path(path):
    rows = []
    for line in open(path):
        line = line.strip()
        if line and not line.startswith("#"):
            rows.append([float(v) for v in line.split(",")])
    return rows


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def unit(a):
    length = math.sqrt(dot(a, a))
    return [x / length for x in a]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def frustum(room, n, eye):
    """glFrustum's six arguments for screen n (from 1) of the room seen from
    the eye: the generalized perspective projection."""
    screen = room["screens"][n - 1]
    pa, pb, pc = screen["bottom_left"], screen["bottom_right"], screen["top_left"]
    near, far = room.get("near", 0.01), room.get("far", 1000)
    right, up = unit(sub(pb, pa)), unit(sub(pc, pa))
    normal = unit(cross(right, up))
    va, vb, vc = sub(pa, eye), sub(pb, eye), sub(pc, eye)
    d = -dot(va, normal)
    return [dot(right, va) * near / d, dot(right, vb) * near / d, dot(up, va) * near / d,
            dot(up, vc) * near / d, near, far]


def read_log(path, windows):
    """[(frustums, last swap end)] a pass."""
    passes, frustums, ends = [], [], 0
    for line in open(path):
        if line.startswith("glFrustum("):
            frustums.append([float(part.split("=")[1]) for part in line[10:-2].split(",")])
        elif line.startswith("swap end "):
            ends += 1
            if ends == windows:
                passes.append((frustums, int(line.split()[2])))
                frustums, ends = [], 0
    return passes


def close(a, b):
    return all(abs(x - y) <= 1e-9 * max(1.0, abs(y)) for x, y in zip(a, b))


def state(url):
    import urllib.request
    base, token = url.split("/#token=")
    ask = urllib.request.Request(base + "/api/state", headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(ask, timeout=30) as answer:
        return json.load(answer)


def check_path(url, path, until):
    rows = read_path(path)
    seen = {}
    deadline = time.monotonic() + 180
    while True:
        now = state(url)
        seen[now["pass"]] = now["head"]
        if now["pass"] >= until:
            break
        if time.monotonic() > deadline:
            sys.exit("track_tool.py: the wall reached pass %d of %d in 180 s" % (now["pass"], until))
    before = between = after = 0
    wrong = []
    for number, head in sorted(seen.items()):
        t = (number - 1) / 60
        want = interpolate(rows, t)
        got = head["position"] + head["orientation"]
        if not close(got, want):
            wrong.append("pass %d: %s, not %s" % (number, got, want))
        if t < rows[0][0]:
            before += 1
        elif t > rows[-1][0]:
            after += 1
        else:
            between += 1
    print(before, between, after, len(wrong), wrong[0] if wrong else "-")


def main():
    what = sys.argv[1]
    if what == "port":
        print(free_port())
    elif what == "hold":
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", int(sys.argv[2])))
        print("held", flush=True)
        time.sleep(float(sys.argv[3]))
    elif what == "send":
        port = int(sys.argv[2])
        gap = float(os.environ.get("TRACK_GAP", "0"))
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for values in read_poses(sys.argv[3]):
            tags = "," + "f" * len(values)
            s.sendto(message("/tilewall/head", tags, values), ("127.0.0.1", port))
            sent = time.monotonic_ns()
            floats = [as_float(v) for v in values]
            if len(floats) == 7:
                length = math.sqrt(sum(v * v for v in floats[3:]))
                floats[3:] = [v / length for v in floats[3:]]
            print(sent, " ".join(repr(v) for v in floats), flush=True)
            if gap > 0:
                time.sleep(gap)
    elif what == "junk":
        port = int(sys.argv[2])
        whole = message("/tilewall/head", ",fff", [0.5, 0.5, 0.5])
        noise = random.Random(37).randbytes(45)
        junk = [message("/tilewall/hand", ",fff", [0.5, 0.5, 0.5]),
                message("/tilewall/head", ",ffi", [0.5, 0.5, 3]),
                whole[:-4],
                b"\x01" + noise]  # (no "/" or "#bundle" at its start)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for datagram in junk:
            s.sendto(datagram, ("127.0.0.1", port))
        print(len(junk))
    elif what == "path":
        check_path(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif what == "latency":
        sent = [int(line.split()[0]) for line in open(sys.argv[2])]
        logs = [[tuple(map(int, line.split())) for line in open(f + ".poses")] for f in sys.argv[3:]]
        first = logs[0]
        length = min(len(log) for log in logs)
        same = all([k for k, _ in log[:length]] == [k for k, _ in first[:length]] for log in logs)
        known = all(k >= 0 for log in logs for k, _ in log[1:])
        ordered = all(a[0] <= b[0] for a, b in zip(first, first[1:]))
        passes, ms = [], []
        for i, t in enumerate(sent, 1):
            under_way = next(p for p, (_, end) in enumerate(first) if end > t)
            drawn = next(p for p, (k, _) in enumerate(first) if k >= i)
            passes.append(drawn - under_way)
            ms.append((max(log[drawn][1] for log in logs if drawn < len(log)) - t) / 1e6)
        shown = len(set(k for k, _ in first if k >= 0))
        print("yes" if same else "no", "yes" if known else "no", "yes" if ordered else "no", shown, *passes)
        ms.sort()
        print("%d poses: %s; until the last tile's swap ended %.2f ms median, %.2f at most" % (
            len(passes), ", ".join("%d pass%s for %d" % (p, "" if p == 1 else "es", passes.count(p)) for p in sorted(set(passes))),
            ms[len(ms) // 2], ms[-1]))
    elif what == "passes":
        room = json.load(open(sys.argv[2]))
        windows = int(sys.argv[3])
        poses = read_poses(sys.argv[4])
        for path in sys.argv[5:]:
            rank = os.path.basename(path)[5:]
            tiles = list(range(1, 7)) if rank == "x" else [int(rank) + 1]
            want = [[frustum(room, n, pose[:3]) for n in tiles] for pose in poses]
            with open(path + ".poses", "w") as out:
                for frustums, end in read_log(path, windows):
                    found = [k for k, w in enumerate(want)
                             if len(frustums) == len(w) and all(close(f, g) for f, g in zip(frustums, w))]
                    out.write("%d %d\n" % (found[-1] if found else -1, end))
    else:
        sys.exit("track_tool.py: no such command " + what)


if __name__ == "__main__":
    main()
