#!/usr/bin/env python3
"""Clients of the console that curl cannot be, for tests/console_test.sh:
many connections at once, clients that stop reading, a loop of requests from
threads, bodies of a given size. Standard library only. Each command prints
what it saw in one line and exits 0 if that is what the console promises,
1 if not.

usage: console_client.py URL COMMAND [ARGS]   (URL as the wall said it, with #token=)
  raw               sends standard input as it is (TOKEN replaced by the token,
                    HOST by the server's host:port): prints the answer's status
  size BYTES        POST /api/view with a body of BYTES bytes: prints the status
  crowd             16 idle connections, a 17th (503), then the 16 answered
  slow              16 requests that trickle in a byte a second: dropped by the
                    read limit, then others answered again
  load COUNT THREADS  COUNT requests of mixed routes from THREADS keep-alive
                    clients; every answer's status as expected; the passes grow
  warm COUNT THREADS  the same, the passes not judged: too few requests for a
                    quarter of them to span passes for sure
  stuck             clients that ask for pictures and never read: the server
                    holds their answers, the wall and others go on, the write
                    limit drops them
  flood PID KIND SECONDS [unjudged]  six connections, one after another on each, that send
                    a chunked POST /api/view as fast as the server takes it
                    for SECONDS: KIND "extension" without the token (401),
                    "extension-token" and "trailer-token" with it (400), their
                    chunk line or trailer many MiB long; the rise of PID's
                    resident memory under 32 MiB (said, not judged, when
                    unjudged), the wall passing on after
  early             requests whose body is declared but not sent, each
                    answered before it (the order of the refusals), then
                    closed by the server: its end seen; a body sent after
                    the answer taken, not reset
"""
import http.client
import json
import socket
import sys
import threading
import time
import urllib.parse

url = urllib.parse.urlsplit(sys.argv[1])
host, port = url.hostname, url.port
token = url.fragment.split("token=", 1)[1]
bearer = {"Authorization": "Bearer " + token}


def ask(method, path, body=None, headers=bearer, conn=None):
    """One request: (status, headers, body); on a connection of its own unless given one."""
    own = conn is None
    if own:
        conn = http.client.HTTPConnection(host, port, timeout=60)
    try:
        conn.request(method, path, body=body, headers=headers)
        answer = conn.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        if own:
            conn.close()


def state():
    status, _, body = ask("GET", "/api/state")
    assert status == 200, f"GET /api/state: {status}"
    return json.loads(body)


def server_sockets():
    """The server's side of its connections, from /proc/net/tcp{,6} of this
    namespace: {client port: (state, bytes not yet taken by the client)}."""
    found = {}
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            local, remote, st, queues = fields[1], fields[2], fields[3], fields[4]
            if int(local.split(":")[1], 16) == port and st != "0A":  # 0A: the listener
                found[int(remote.split(":")[1], 16)] = (st, int(queues.split(":")[0], 16))
    return found


def established():
    return [p for p, (st, _) in server_sockets().items() if st == "01"]


def until(seconds, test):
    """Polls test every 0.1 s for at most seconds; its last value."""
    end = time.monotonic() + seconds
    while True:
        got = test()
        if got or time.monotonic() > end:
            return got
        time.sleep(0.1)


def raw_status(sock):
    """The status of the first answer read from sock, or what ended it."""
    data = b""
    try:
        while b"\r\n" not in data:
            chunk = sock.recv(4096)
            if not chunk:
                return "closed" if not data else data.decode(errors="replace")
            data += chunk
    except OSError as e:
        return type(e).__name__
    parts = data.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else data[:40]


def request_bytes(path, body=b"", method=None):
    method = method or ("POST" if body else "GET")
    head = f"{method} {path} HTTP/1.1\r\nHost: {host}:{port}\r\nAuthorization: Bearer {token}\r\n"
    if body:
        head += f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n"
    return head.encode() + b"\r\n" + body


def quiet():
    """Waits until the server holds no connection, so that a count starts from none."""
    return until(30, lambda: not established())


def verdict(ok, line):
    print(line)
    sys.exit(0 if ok else 1)


def raw():
    text = sys.stdin.buffer.read().replace(b"TOKEN", token.encode()).replace(b"HOST", f"{host}:{port}".encode())
    sock = socket.create_connection((host, port), timeout=60)
    try:
        sock.sendall(text)
    except OSError as e:
        print(f"(sending: {type(e).__name__})", file=sys.stderr)
    print(raw_status(sock))
    sock.close()


def size(count):
    # '{"angle": 60}' and spaces: well formed at any size. Sent whole before
    # the answer is read; the server may answer before it has all of it.
    body = b'{"angle": 60}'.ljust(count, b" ")
    sock = socket.create_connection((host, port), timeout=60)
    try:
        sock.sendall(request_bytes("/api/view", body))
    except OSError as e:
        print(f"(sending: {type(e).__name__})", file=sys.stderr)
    print(raw_status(sock))
    sock.close()


def crowd():
    if not quiet():
        verdict(False, f"the server still holds {len(established())} connections after 30 s")
    held = [socket.create_connection((host, port), timeout=60) for _ in range(16)]
    # All 16 taken by the server (accepted in order, before the 17th) ...
    until(30, lambda: len(established()) >= 16)
    extra = socket.create_connection((host, port), timeout=60)
    extra.sendall(request_bytes("/api/state"))
    refused = raw_status(extra)
    extra.close()
    # ... and each of them still served.
    answers = []
    for sock in held:
        sock.sendall(request_bytes("/api/state"))
        answers.append(raw_status(sock))
    for sock in held:
        sock.close()
    quiet()
    after = ask("GET", "/api/state")[0]
    verdict(refused == 503 and answers == [200] * 16 and after == 200,
            f"17th connection: {refused}; the 16 held ones then: {sorted(set(map(str, answers)))}; "
            f"after closing them: {after}")


def slow():
    if not quiet():
        verdict(False, f"the server still holds {len(established())} connections after 30 s")
    start = time.monotonic()
    text = request_bytes("/api/state")
    slow = [socket.create_connection((host, port), timeout=60) for _ in range(16)]
    until(30, lambda: len(established()) >= 16)
    refused = ask("GET", "/api/state")[0]
    # A byte a second from each, for at most 60 s, until the server drops it.
    dropped = {}

    def trickle(k, sock):
        for b in text[:60]:
            try:
                sock.send(bytes([b]))
            except OSError as e:
                dropped[k] = (type(e).__name__, time.monotonic() - start)
                return
            sock.settimeout(1)
            try:
                got = sock.recv(4096)
                dropped[k] = (got[:12].decode(errors="replace") if got else "closed", time.monotonic() - start)
                return
            except socket.timeout:
                pass
            except OSError as e:
                dropped[k] = (type(e).__name__, time.monotonic() - start)
                return
        dropped[k] = ("still open", time.monotonic() - start)

    threads = [threading.Thread(target=trickle, args=(k, s)) for k, s in enumerate(slow)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s in slow:
        s.close()
    quiet()
    after = ask("GET", "/api/state")[0]
    ends = sorted(set(what for what, _ in dropped.values()))
    latest = max(t for _, t in dropped.values())
    verdict(refused == 503 and ends == ["closed"] and after == 200,
            f"16 requests trickling a byte a second: another meanwhile {refused}; each ended '{', '.join(ends)}' "
            f"(the last after {latest:.1f} s); then {after}")


def load(count, threads, judged=True):
    jpeg, png = "image/jpeg", "image/png"
    mix = [  # (method, path, body, headers, status, type)
        ("GET", "/api/state", None, bearer, 200, "application/json"),
        ("GET", "/api/tiles", None, bearer, 200, "application/json"),
        ("POST", "/api/view", '{"paused": false}', bearer, 200, "application/json"),
        ("GET", "/api/models", None, bearer, 200, "application/json"),
        ("GET", "/api/live", None, bearer, 200, jpeg),
        ("POST", "/api/view", '{"angle": 500}', bearer, 400, "application/json"),
        ("GET", "/api/state", None, {}, 401, None),
        ("GET", "/api/none", None, bearer, 404, "application/json"),
        ("GET", "/", None, {}, 200, "text/html; charset=utf-8"),
        ("GET", "/api/snapshot.png", None, bearer, 200, png),
    ]
    lock = threading.Lock()
    seen, wrong, passes = {}, [], []
    step = iter(range(count))

    def client():
        conn = http.client.HTTPConnection(host, port, timeout=60)
        while True:
            with lock:
                k = next(step, None)
            if k is None:
                break
            method, path, body, headers, want, kind = mix[k % len(mix)]
            try:
                status, got_headers, data = ask(method, path, body, headers, conn)
                kind_got = got_headers.get("Content-Type")
                bad = status != want or kind_got != kind
                what = f"{method} {path}: {status} {kind_got}"
                if path == "/api/state" and status == 200:
                    with lock:
                        passes.append(json.loads(data)["pass"])
            except (OSError, http.client.HTTPException) as e:
                bad, what = True, f"{method} {path}: {type(e).__name__} {e}"
                conn.close()
                conn = http.client.HTTPConnection(host, port, timeout=60)
            with lock:
                seen[what] = seen.get(what, 0) + 1
                if bad:
                    wrong.append(what)
        conn.close()

    workers = [threading.Thread(target=client) for _ in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    # The pass of the state answers in the order they came: growing from
    # quarter to quarter of the loop.
    q = len(passes) // 4
    highs = [max(passes[i * q:(i + 1) * q]) for i in range(4)] if q else []
    growing = not judged or len(highs) == 4 and all(a < b for a, b in zip(highs, highs[1:]))
    answered = sum(seen.values())
    verdict(answered == count and not wrong and growing,
            f"{answered} answers from {threads} clients, {len(wrong)} unexpected "
            f"({'; '.join(sorted(set(wrong))[:5])}); the pass in each quarter of the loop rose to {highs}")


def stuck():
    quiet()
    # Asked for many times over, without reading: the answers fill what the
    # kernels hold between the two ends, and the server's writes wait.
    asks = {"/api/snapshot.png": 3000, "/api/live": 3000}
    stuck = {}
    for path, times in asks.items():
        sock = socket.socket()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        sock.connect((host, port))
        sock.setblocking(False)
        stuck[path] = sock
        whole = request_bytes(path) * times
        # What the server does not read yet stays unsent: no need to wait for it.
        try:
            sock.send(whole)
        except BlockingIOError:
            pass
    ports = {sock.getsockname()[1]: path for path, sock in stuck.items()}

    def holding():
        # The server's side of each stuck connection has bytes that the client does not take.
        at = server_sockets()
        return all(p in at and at[p][0] == "01" and at[p][1] > 0 for p in ports)

    held = until(60, holding)
    if not held:
        verdict(False, f"the server's writes to the clients that do not read never waited: {server_sockets()}")
    queued = {ports[p]: server_sockets()[p][1] for p in ports}
    # Meanwhile the wall goes on and others are answered, pictures too.
    first = state()["pass"]
    others = [ask("GET", "/api/state")[0], ask("POST", "/api/view", '{"paused": false}')[0],
              ask("GET", "/api/snapshot.png")[0], ask("GET", "/api/live")[0], ask("GET", "/api/tiles")[0]]
    later = until(30, lambda: state()["pass"] > first + 10 and state()["pass"])
    still = holding()
    # The write limit (30 s) ends each of them.
    start = time.monotonic()
    gone = until(90, lambda: not any(server_sockets().get(p, ("gone",))[0] == "01" for p in ports))
    waited = time.monotonic() - start
    for sock in stuck.values():
        sock.close()
    after = ask("GET", "/api/state")[0]
    verdict(still and others == [200] * 5 and later and gone and after == 200,
            f"clients that stopped reading hold {queued} bytes unsent; meanwhile others' answers {others}, "
            f"the pass from {first} to {later or 'no further'}; the server let them go "
            f"{'after %.0f s more' % waited if gone else 'never (90 s)'}; then {after}")


def resident(pid):
    """PID's resident memory in KiB (VmRSS)."""
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for {pid}")


def flood(pid, kind, seconds, judged=True):
    # What each connection sends after its header, in blocks of a MiB, up
    # to 128 MiB (then the request is ended, for a server that reads it all).
    heads = {
        "extension": (False, b"5;", b"=x\r\nhello\r\n0\r\n\r\n"),
        "extension-token": (True, b"5;", b"=x\r\nhello\r\n0\r\n\r\n"),
        "trailer-token": (True, b"5\r\nhello\r\n0\r\nX-Long: ", b"\r\n\r\n"),
    }
    with_token, opening, ending = heads[kind]
    head = (f"POST /api/view HTTP/1.1\r\nHost: {host}:{port}\r\n"
            + (f"Authorization: Bearer {token}\r\n" if with_token else "")
            + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n").encode()
    block = b"a" * (1 << 20)
    want = 400 if with_token else 401
    quiet()
    first_pass = state()["pass"]
    before = resident(pid)
    lock = threading.Lock()
    statuses, sent, connections = {}, [0], [0]
    end = time.monotonic() + seconds

    def connection():
        sock = socket.create_connection((host, port), timeout=30)
        got = []
        # The answer is read while the request is still being sent.
        reader = threading.Thread(target=lambda: got.append(raw_status(sock)))
        reader.start()
        count = 0
        try:
            sock.sendall(head + opening)
            while count < 128 and time.monotonic() < end:
                sock.sendall(block)
                count += 1
            sock.sendall(ending)
        except OSError:
            pass
        reader.join()
        sock.close()
        with lock:
            statuses[str(got[0])] = statuses.get(str(got[0]), 0) + 1
            sent[0] += count
            connections[0] += 1

    def attacker():
        while time.monotonic() < end:
            connection()

    attackers = [threading.Thread(target=attacker) for _ in range(6)]
    for a in attackers:
        a.start()
    peak = before
    while any(a.is_alive() for a in attackers):
        peak = max(peak, resident(pid))
        time.sleep(0.01)
    for a in attackers:
        a.join()
    rise = peak - before
    later = until(30, lambda: state()["pass"] > first_pass + 10 and state()["pass"])
    verdict((rise < 32 * 1024 or not judged) and list(statuses) == [str(want)] and bool(later),
            f"{kind}: {connections[0]} connections from 6 clients sent {sent[0]} MiB in {seconds} s; "
            f"answers {statuses}; the wall's resident memory rose {rise} kB (from {before} kB); "
            f"the pass from {first_pass} to {later or 'no further'}")


def early():
    huge = "Content-Length: 10000000000\r\n"
    upgrade = "Connection: Upgrade\r\nUpgrade: websocket\r\n"
    cases = [  # (what, request head, status)
        ("a foreign origin", f"POST /api/view HTTP/1.1\r\nOrigin: http://evil.example\r\nAuthorization: Bearer {token}\r\n{huge}", 403),
        ("the page", f"GET / HTTP/1.1\r\n{huge}", 200),
        ("the page posted", f"POST / HTTP/1.1\r\n{huge}", 405),
        ("no token", f"POST /api/view HTTP/1.1\r\n{huge}", 401),
        ("a WebSocket upgrade without the token", f"GET /api/live HTTP/1.1\r\n{upgrade}{huge}", 401),
        ("a WebSocket upgrade", f"GET /api/live HTTP/1.1\r\nAuthorization: Bearer {token}\r\n{upgrade}{huge}", 400),
        ("no such route", f"POST /api/nothing HTTP/1.1\r\nAuthorization: Bearer {token}\r\n{huge}", 404),
        ("a GET route posted", f"POST /api/state HTTP/1.1\r\nAuthorization: Bearer {token}\r\n{huge}", 405),
        ("10 GB", f"POST /api/view HTTP/1.1\r\nAuthorization: Bearer {token}\r\n{huge}", 413),
        ("64 KiB + 1", f"POST /api/view HTTP/1.1\r\nAuthorization: Bearer {token}\r\nContent-Length: 65537\r\n", 413),
    ]
    seen, bad = [], []
    for what, head, want in cases:
        sock = socket.create_connection((host, port), timeout=10)
        sock.sendall(f"{head}Host: {host}:{port}\r\n\r\n".encode())
        data = b""
        try:
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
            end = "closed"
        except OSError as e:
            end = type(e).__name__
        sock.close()
        parts = data.split(b" ", 2)
        status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
        seen.append(f"{what} {status}")
        if status != want or end != "closed" or b"\r\nConnection: close\r\n" not in data:
            bad.append(f"{what}: {status} (not {want}), then {end}: {data[:80]!r}")
    # A client that sends its body after the answer has come, in pieces (as
    # one that writes its whole request before it reads): each piece taken,
    # then the end; a server that closed at once would reset the connection.
    sock = socket.create_connection((host, port), timeout=10)
    sock.sendall(f"POST /api/view HTTP/1.1\r\nHost: {host}:{port}\r\nContent-Length: 60000\r\n\r\n".encode())
    status = raw_status(sock)
    try:
        for _ in range(15):
            time.sleep(0.02)
            sock.sendall(b" " * 4000)
        while sock.recv(65536):
            pass
        end = "closed"
    except OSError as e:
        end = type(e).__name__
    sock.close()
    seen.append(f"no token, 60,000 bytes sent after the answer {status} {end}")
    if status != 401 or end != "closed":
        bad.append(f"no token, the body sent after the answer: {status}, then {end}")
    verdict(not bad, f"{'; '.join(seen)}" + (f"; wrong: {'; '.join(bad)}" if bad else ""))


command = sys.argv[2]
if command == "raw":
    raw()
elif command == "size":
    size(int(sys.argv[3]))
elif command == "crowd":
    crowd()
elif command == "slow":
    slow()
elif command == "load":
    load(int(sys.argv[3]), int(sys.argv[4]))
elif command == "warm":
    load(int(sys.argv[3]), int(sys.argv[4]), judged=False)
elif command == "stuck":
    stuck()
elif command == "flood":
    flood(int(sys.argv[3]), sys.argv[4], float(sys.argv[5]), sys.argv[6:7] != ["unjudged"])
elif command == "early":
    early()
else:
    sys.exit(f"console_client.py: no command {command}")
