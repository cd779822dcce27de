#!/usr/bin/python3
"""The console's page in a real browser (Debian's chromium, headless, driven
by selenium) against the real wall, traced with apitrace. One wall with
--console 0 and --models over a folder the test fills (write_models' blue
octahedron, a torus knot from tilewall_make_model, a text file that is no
model; later a folder of 10,001 files, one of them the octahedron, beside a
file named as an image); one page, opened with the token the wall printed:

- the live picture: a blob: image of the wall's 750x500, changing while the
  cubes turn, and once the wall stands still its pixels those on the screen;
- a drag on the picture turns the model about +y by as much as the mouse
  would, stops the animation, and in the trace every tile of every pass draws
  one matrix, the one /api/state's orientation makes;
- the angle buttons and the typed angle: "Viewing angle" on standard output,
  and in every pass all six tiles at one angle's frustums (print_frustums),
  90, then 92, then 60;
- "Save picture": a PNG download equal to the wall on the screen;
- the models' list: three paths, no filter box; then, once a folder of
  10,001 files is copied in, the first 10,000 paths, a line saying that the
  list is cut, and a filter box that keeps the paths holding what is typed;
- the cubes' first frame, call by call, that of tests/first_frame.calls;
- a model's Load button: a broken file's message on the page, the wall
  unchanged; the blue model from the folder in every tile's window, then
  the knot; from the pass that shows the first, every tile's frustum in the
  wall's shape;
- Resume, after the drag stopped the animation: the wall turns the knot;
- the tiles table: six rows, tiles 1 to 6 on this host;
- the background's colour control: a colour picked there is every tile's
  background and the state's; one set through /api/view shows in the
  control; in the trace every window sets its clear colour at start and
  once for each change, never in another frame;
- the views: eight slots with Keep; Keep in slot 2 with a name typed keeps
  the wall's view under it, with a Go beside it; the model brought closer,
  Go moves the wall back to the kept view;
- Escape: status 0, nothing left in the wall's temporary folder.

With --screenshot FILE, the page showing the knot is also saved as FILE.

usage: console_page_test.py TILEWALL WRITE_MODELS MAKE_MODEL PRINT_FRUSTUMS [--screenshot FILE]
       (under scripts/with-xvfb)
"""
import argparse
import base64
import glob
import http.client
import json
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

parser = argparse.ArgumentParser()
for name in ("tilewall", "write_models", "make_model", "print_frustums"):
    parser.add_argument(name)
parser.add_argument("--screenshot", metavar="FILE")
args = parser.parse_args()
sys.stdout.reconfigure(line_buffering=True)

failures = 0


def ok(what):
    print("ok:", what)


def fail(what):
    global failures
    failures += 1
    print("FAIL:", what)


def check(good, what, otherwise=""):
    ok(what) if good else fail(what + (": " + otherwise if otherwise else ""))
    return good


class GiveUp(Exception):
    """An expectation the rest of the test cannot do without."""


def poll(seconds, probe):
    """Retries probe every 0.1 s until it returns something true; that, or None."""
    end = time.monotonic() + seconds
    while True:
        got = probe()
        if got or time.monotonic() > end:
            return got or None
        time.sleep(0.1)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


work = tempfile.mkdtemp(prefix="tilewall-console.")
wall = driver = None


def cleanup():
    if driver is not None:
        try:
            driver.quit()
        except Exception as error:
            print("the browser would not quit:", error)
    if wall is not None and wall.poll() is None:
        wall.kill()
        wall.wait()
    shutil.rmtree(work, ignore_errors=True)


# ctest's timeout and with-xvfb's signals end the test through cleanup.
signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAIL: ended by SIGTERM"))

# --- images -------------------------------------------------------------------
BLUE = "b > r + 0.05 && b > g + 0.05"  # the blue model under the golden light


def matching(image, fx):
    """How many pixels of image the ImageMagick expression fx holds for."""
    return int(run("convert", image, "-alpha", "off", "-fx", f"{fx} ? 1 : 0",
                   "-format", "%[fx:round(mean*w*h)]", "info:"))


def differing(a, b, metric="AE"):
    """compare's measure of a against b: pixels that differ, or RMSE from 0 to 1."""
    said = subprocess.run(["compare", "-metric", metric, a, b, "null:"], capture_output=True, text=True).stderr
    return float(said.split("(")[1].rstrip(")")) if metric == "RMSE" else float(said.split()[0])


def window(n):
    found = subprocess.run(["xdotool", "search", "--name", f"^VEQ - Janela {n}$"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def screen(file):
    """The wall as the X server shows it: its six windows, tile 4 at (0, 100)."""
    run("import", "-window", "root", "-crop", "750x500+0+100", "+repage", file)
    return file


# --- the wall -------------------------------------------------------------------
def start_wall():
    global wall, token, port
    models = f"{work}/models"
    os.makedirs(f"{work}/written")
    os.makedirs(models)
    os.makedirs(f"{work}/wall-tmp")
    run(args.write_models, f"{work}/written")
    shutil.copy(f"{work}/written/binary.ply", models)
    shutil.copy(f"{work}/written/text.obj", models)
    run(args.make_model, f"{models}/knot.ply", "20000")
    # The desk keeps the console's picture under TMPDIR: a folder of the
    # test's own, to see that nothing is left there.
    environment = dict(os.environ, TMPDIR=f"{work}/wall-tmp")
    wall = subprocess.Popen(["apitrace", "trace", "--output", f"{work}/wall.trace", args.tilewall,
                             "--console", "0", "--models", models],
                            stdout=open(f"{work}/out", "w"), stderr=open(f"{work}/err", "w"), env=environment)
    said = poll(60, lambda: re.search(r"^tilewall: console at http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})$",
                                      open(f"{work}/err").read(), re.M))
    if not said:
        raise GiveUp(f"no console line within 60 s; stderr: {open(f'{work}/err').read()[:500]}")
    port, token = int(said[1]), said[2]
    if not poll(60, lambda: all(window(n) for n in range(1, 7))):
        raise GiveUp("six windows titled 'VEQ - Janela 1'..'6' within 60 s")
    ok(f"the wall serves its console on 127.0.0.1:{port}")


def api(path, body=None):
    """GET path from the console with the token (POST body, if given): the answer's JSON."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    headers = {"Authorization": "Bearer " + token}
    if body is None:
        connection.request("GET", path, headers=headers)
    else:
        connection.request("POST", path, body=json.dumps(body), headers=dict(headers, **{"Content-Type": "application/json"}))
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    if answer.status != 200:
        raise GiveUp(f"GET {path}: {answer.status} {body[:200]!r}")
    return json.loads(body)


def state():
    return api("/api/state")


def out_lines():
    return open(f"{work}/out").read().splitlines()


# --- the page ------------------------------------------------------------------
def open_page():
    global driver
    downloads = f"{work}/downloads"
    os.makedirs(downloads)
    os.makedirs(f"{work}/browser-home")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for option in ("--headless=new", "--no-sandbox", f"--user-data-dir={work}/browser",
                   "--window-size=1280,800", "--disable-gpu", "--no-first-run"):
        options.add_argument(option)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    # The browser's own files (its home, its temporary files) in the test's
    # folder too; what the sanitized build preloads is for the wall alone.
    environment = dict(os.environ, HOME=f"{work}/browser-home", TMPDIR=work)
    environment.pop("LD_PRELOAD", None)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver", env=environment), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    # The page itself 1280x800, whatever the browser's frame takes.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
    driver.get(f"http://127.0.0.1:{port}/#token={token}")
    return downloads


def element(id):
    return driver.find_element(By.ID, id)


def text(id):
    return element(id).text


def live_picture(file):
    """The page's live picture as its browser decoded it, saved as a PNG file."""
    data = driver.execute_script("""
        const img = document.getElementById("live");
        const canvas = document.createElement("canvas");
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        canvas.getContext("2d").drawImage(img, 0, 0);
        return canvas.toDataURL("image/png");""")
    with open(file, "wb") as f:
        f.write(base64.b64decode(data.split(",", 1)[1]))
    return file


def live_src():
    return driver.execute_script("""const img = document.getElementById("live");
        return img.complete && img.naturalWidth > 0 ? [img.src, img.naturalWidth, img.naturalHeight] : null""")


def newer_live(than):
    """Waits for a live picture decoded after the one whose blob address is than."""
    return poll(30, lambda: (lambda s: s if s and s[0] != than else None)(live_src()))


def click(selector):
    driver.find_element(By.CSS_SELECTOR, selector).click()


# --- the checks ---------------------------------------------------------------------
def check_turning(what):
    """Two live pictures one after the other differ: what says why."""
    live_picture(f"{work}/live-a.png")
    later = newer_live(live_src()[0])
    live_picture(f"{work}/live-b.png")
    moved = differing(f"{work}/live-a.png", f"{work}/live-b.png")
    check(later and moved > 100, f"the next live picture differs in {moved:.0f} pixels: {what}",
          "the live picture does not change")


def check_live():
    first = poll(60, live_src)
    if not first:
        raise GiveUp(f"no live picture on the page within 60 s; message '{text('message')}'")
    src, width, height = first
    check(src.startswith("blob:") and (width, height) == (750, 500),
          f"the live picture: {width}x{height} from {src[:40]}...",
          "not a 750x500 blob: image, the picture of the wall (not scaled down)")
    shape = driver.execute_script('const i = document.getElementById("live"); return [i.clientWidth, i.clientHeight]')
    check(abs(shape[0] / shape[1] - 1.5) < 0.01, f"shown {shape[0]}x{shape[1]}: the wall's aspect",
          "not 3:2")
    check_turning("the cubes turn")
    # The drag below scales by the picture's size, which the page learns from the state.
    if not poll(30, lambda: "pass" in text("status")):
        raise GiveUp(f"the page shows no state: status '{text('status')}', message '{text('message')}'")


def expected_turn(css_pixels):
    """The orientation (w, x, y, z) of a drag of css_pixels to the right from the
    start: about +y, by pi radians a picture's height of wall pixels."""
    client_width = driver.execute_script('return document.getElementById("live").clientWidth')
    angle = math.pi * css_pixels * 750 / client_width / 500
    return [math.cos(angle / 2), 0, math.sin(angle / 2), 0]


def check_drag():
    before = state()
    img = element("live")
    chain = ActionChains(driver).move_to_element(img).click_and_hold()
    for _ in range(5):
        chain.move_by_offset(20, 0).pause(0.1)
    chain.release().perform()
    want = expected_turn(100)
    # The page sends the drag as it goes: the last turn may come a little later.
    turned = poll(30, lambda: (lambda s: s if max(abs(a - b) for a, b in zip(s["orientation"], want)) < 1e-6
                               else None)(state()))
    now = state()
    check(turned is not None, f"a drag of 100 pixels to the right: orientation {now['orientation']}",
          f"not {want} (before: {before['orientation']})")
    check(now["paused"] and not before["paused"], "the drag stopped the animation",
          f"paused {before['paused']} before, {now['paused']} after")
    return now


def still_screen(file):
    """Waits until the wall on the screen stays the same for half a second."""
    def same_twice():
        screen(f"{work}/still-a.png")
        time.sleep(0.5)
        screen(file)
        return differing(f"{work}/still-a.png", file) == 0
    if not poll(30, same_twice):
        fail("the stopped wall does not stand still on the screen")
    return file


def check_live_is_screen():
    still_screen(f"{work}/screen.png")
    newer_live(live_src()[0])
    error = differing(live_picture(f"{work}/live-still.png"), f"{work}/screen.png", "RMSE")
    check(error < 0.03, f"the live picture of the stopped wall is the screen's (RMSE {error:.4f}, a JPEG's)",
          "not the wall on the screen")


def check_angle():
    lines = len(out_lines())
    click("#angle-up")
    got = poll(30, lambda: state()["angle"] == 92)
    check(got, "the angle's + button: angle 92", f"angle {state()['angle']}")
    field = element("angle")
    poll(10, lambda: field.get_attribute("value") == "92")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("60", Keys.ENTER)
    got = poll(30, lambda: state()["angle"] == 60)
    check(got, "60 typed in the angle's field: angle 60", f"angle {state()['angle']}")
    said = poll(10, lambda: out_lines()[lines:] if len(out_lines()) >= lines + 2 else None) or out_lines()[lines:]
    check(said == ["Viewing angle 92.000000", "Viewing angle 60.000000"],
          "standard output: " + " / ".join(said), "not 'Viewing angle 92.000000' and 'Viewing angle 60.000000'")


def check_save(downloads):
    still_screen(f"{work}/screen.png")
    click("#save")
    name = poll(60, lambda: [os.path.basename(f) for f in glob.glob(f"{downloads}/*.png")])
    if not name:
        raise GiveUp(f"no PNG downloaded within 60 s: {os.listdir(downloads)}; message '{text('message')}'")
    name = name[0]
    file = f"{downloads}/{name}"
    # The browser renames the file once it is whole.
    poll(30, lambda: not glob.glob(f"{downloads}/*.crdownload"))
    kind = run("identify", "-format", "%m %w %h", file)
    check(re.fullmatch(r"tilewall-\d{8}-\d{6}\.png", name) and kind == "PNG 750 500",
          f"Save picture: {name}, {kind}", "not a 750x500 PNG named tilewall-YYYYMMDD-HHMMSS.png")
    differ = differing(file, f"{work}/screen.png")
    check(differ == 0 and matching(file, "r < 0.95 || g < 0.95 || b < 0.95") > 1000,
          "the downloaded picture is the wall on the screen, pixel for pixel", f"{differ:.0f} pixels differ")
    check(poll(10, lambda: text("message") == "saved " + name), f"the page says '{text('message')}'")
    check(os.listdir(f"{work}/wall-tmp") == [], "the picture's temporary folder is gone",
          f"left: {os.listdir(f'{work}/wall-tmp')}")


def loaded(name):
    s = state()
    return s["model"] == name and s


# The first 10,000 of the models' paths, in their order.
LISTED = ["binary.ply", "knot.ply", "text.obj"] + [f"zoo/{k:05d}.ply" for k in range(9997)]


def listed(visible=False):
    """The paths of the list's Load buttons (those shown, with visible)."""
    return driver.execute_script("""return [...document.querySelectorAll("#models li")]
        .filter((li) => !arguments[0] || li.offsetParent !== null).map((li) => li.dataset.model)""", visible)


def check_model_list():
    names = poll(20, listed)
    box, cut = element("models-filter"), element("models-cut")
    check(names == LISTED[:3] and not box.is_displayed() and not cut.is_displayed(),
          f"three models: the list {names}, no filter box, not cut")
    # A folder of more than the list holds, made hidden (so left out of the
    # list meanwhile) and renamed into it while the page looks:
    # junk but for one, and a file named as an image, which is not listed.
    models = f"{work}/models"
    os.makedirs(f"{models}/.zoo")
    for k in range(10001):
        with open(f"{models}/.zoo/{k:05d}.ply", "w") as junk:
            junk.write("ply\n")
    shutil.copy(f"{work}/written/binary.ply", f"{models}/.zoo/00003.ply")
    shutil.copy(f"{work}/written/binary.ply", f"{models}/.zoo/blue.png")
    os.rename(f"{models}/.zoo", f"{models}/zoo")
    names = poll(20, lambda: (lambda n: n if len(n) > 3 else None)(listed()))
    check(names == LISTED, f"the models' list: {len(names or [])} paths, {LISTED[:4]}…{LISTED[-1:]}",
          f"{(names or [])[:5]}…{(names or [])[-2:]}")
    check(cut.is_displayed() and "10,000" in cut.text, f"the list says it is cut: '{cut.text}'")
    check(box.is_displayed(), "a list longer than its box has a filter box")
    for typed, want in (("knot", ["knot.ply"]), ("ZOO/0000", [f"zoo/{k:05d}.ply" for k in range(10)]),
                        (".obj", ["text.obj"]), ("", LISTED)):
        box.clear()
        box.send_keys(typed or " ")
        if not typed:
            box.send_keys(Keys.BACKSPACE)
        shown = listed(visible=True)
        check(shown == want, f"filtered by '{typed}': {len(shown)} paths shown", f"{shown[:5]}")


def check_models():
    names = listed()
    check(names == LISTED, f"the models' list still: {len(names)} paths")
    click('#models button[data-model="text.obj"]')
    said = poll(30, lambda: api("/api/models")["error"])
    check(said and poll(10, lambda: text("message") == said) and state()["model"] is None,
          f"text.obj: the page says '{text('message')}', the wall still shows the cubes",
          f"/api/models error {said!r}")
    click('#models button[data-model="zoo/00003.ply"]')
    now = poll(60, lambda: loaded("zoo/00003.ply"))
    if not now:
        raise GiveUp(f"zoo/00003.ply: model {state()['model']!r} 60 s after Load; message '{text('message')}'")
    ok("zoo/00003.ply's Load: /api/state says model zoo/00003.ply")

    def blue_in_every_tile():
        counts = []
        for n in range(1, 7):
            run("import", "-window", window(n), f"{work}/tile-{n}.png")
            counts.append(matching(f"{work}/tile-{n}.png", BLUE))
        return counts if min(counts) > 100 else None
    counts = poll(30, blue_in_every_tile)
    check(counts, f"the blue model in every tile's window: {counts} blue pixels in tiles 1-6",
          "some tile without it")
    shown = poll(10, lambda: [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#models .shown")] == ["zoo/00003.ply"])
    check(shown, "the list marks zoo/00003.ply as shown")
    click('#models button[data-model="knot.ply"]')
    check(poll(60, lambda: loaded("knot.ply")), "knot.ply's Load after it: /api/state says model knot.ply",
          f"model {state()['model']!r}")


def check_resume():
    button = element("pause")
    check(button.text == "Resume" and state()["paused"], "stopped by the drag, the button says Resume",
          f"it says {button.text!r}")
    button.click()
    resumed = poll(30, lambda: not state()["paused"] and button.text == "Stop")
    check(resumed, "Resume: the animation runs again, the button says Stop", f"it says {button.text!r}")
    check_turning("the knot turns on its turntable")


def check_tiles():
    def rows():
        got = driver.execute_script("""return [...document.querySelectorAll("#tiles tbody tr")]
            .map((tr) => [...tr.cells].map((td) => td.textContent))""")
        return got if len(got) == 6 else None
    got = poll(10, rows) or []
    host = socket.gethostname()
    good = [r[:2] for r in got] == [[str(n), host] for n in range(1, 7)] and \
        all(float(r[2]) > 0 and r[3] == "–" and r[4] == "" for r in got)
    check(good, f"the tiles' table: tiles 1-6 on {host}, passes/s {[r[2] for r in got]}, no lock, no error",
          f"rows {got}")


def check_background():
    """A colour picked in the control (as the browser's picker ends a pick:
    the value set, a change event) becomes every tile's background."""
    picker = element("background")
    check(picker.get_attribute("value") == "#ffffff" and state()["background"] == "#ffffff",
          "the background's control shows the state's #ffffff", f"it shows {picker.get_attribute('value')}")
    driver.execute_script("""const picker = document.getElementById("background");
        picker.value = "#204060";
        picker.dispatchEvent(new Event("change", {bubbles: true}));""")
    check(poll(30, lambda: state()["background"] == "#204060"), "a colour picked on the page: the state's background #204060",
          f"background {state()['background']}")

    def in_every_tile():
        counts = []
        for n in range(1, 7):
            run("import", "-window", window(n), f"{work}/tile-{n}.png")
            counts.append(matching(f"{work}/tile-{n}.png", "abs(r - 0x20/255) < 0.002 && abs(g - 0x40/255) < 0.002 && abs(b - 0x60/255) < 0.002"))
        return counts if min(counts) > 10000 else None
    counts = poll(30, in_every_tile)
    check(counts, f"#204060 behind the model in every tile's window: {counts} pixels in tiles 1-6", "some tile without it")
    api("/api/view", {"background": "grey"})
    check(poll(10, lambda: picker.get_attribute("value") == "#808080"),
          "grey set through /api/view: the control shows #808080", f"it shows {picker.get_attribute('value')}")


def check_clear_colours():
    """Each window's clear colour: white at start, then the page's colour, then
    grey, each set once in every window and in no other frame."""
    dump = subprocess.run(f"apitrace dump --color=never '{work}/wall.trace' 2>/dev/null |"
                          " grep -E ' (glXMakeContextCurrent|glClearColor)\\('",
                          shell=True, capture_output=True, text=True).stdout
    current, seen = None, []
    for line in dump.splitlines():
        made = re.search(r"glXMakeContextCurrent\(.*draw = (\d+)", line)
        if made:
            current = made[1]
        colour = re.search(r"glClearColor\(red = ([\d.e-]+), green = ([\d.e-]+), blue = ([\d.e-]+)", line)
        if colour:
            seen.append((current, tuple(round(float(c) * 255) for c in colour.groups())))
    windows = sorted({w for w, _ in seen})
    want = [(255, 255, 255), (0x20, 0x40, 0x60), (128, 128, 128)]
    by_window = {w: [c for v, c in seen if v == w] for w in windows}
    check(len(windows) == 6 and all(c == want for c in by_window.values()),
          f"the trace: every window's clear colour set {len(seen) // 6} times, white, #204060, grey",
          f"{len(windows)} windows, their colours {by_window}")


def check_views():
    """The views' eight slots, none kept; Keep in slot 2 keeps the wall's view
    under the name typed beside it, listed with a Go; the model brought
    closer, Go moves the wall back to the kept view."""
    fields = ("angle", "observer", "orientation", "position", "distance", "paused", "background")
    rows = driver.find_elements(By.CSS_SELECTOR, "#views li")
    buttons = lambda row: row.find_elements(By.TAG_NAME, "button")
    check(len(rows) == 8 and [[b.text for b in buttons(r) if b.is_displayed()] for r in rows] == [["Keep"]] * 8,
          "the views: eight slots, each with Keep alone", f"{len(rows)} rows")
    name = rows[1].find_element(By.TAG_NAME, "input")
    name.clear()
    name.send_keys("the knot — close")
    buttons(rows[1])[1].click()
    listed = poll(30, lambda: (lambda v: v if [(w["slot"], w["name"]) for w in v] == [(2, "the knot — close")] else None)(
        api("/api/views")["views"]))
    if not listed:
        raise GiveUp(f"Keep in slot 2: the views {api('/api/views')}; message '{text('message')}'")
    kept = {k: v for k, v in listed[0]["view"].items() if k in fields}
    shown = poll(10, lambda: [[b.text for b in buttons(r) if b.is_displayed()] for r in rows] ==
                 [["Keep"]] + [["Go", "Keep"]] + [["Keep"]] * 6)
    check(shown and name.get_attribute("value") == "the knot — close" and "kept" in rows[1].get_attribute("class"),
          f"Keep in slot 2: kept under its name, with a Go beside it ({kept['distance']:.4g} away)",
          f"the rows' buttons {[[b.text for b in buttons(r) if b.is_displayed()] for r in rows]}, "
          f"the name '{name.get_attribute('value')}'")
    closer = api("/api/view", {"closer": 3})["distance"]
    buttons(rows[1])[0].click()
    back = poll(30, lambda: (lambda s: s if not s["moving"] and {k: s[k] for k in fields} == kept else None)(state()))
    check(back and closer != kept["distance"], f"brought closer ({closer:.4g}), Go in slot 2: the kept view again",
          f"the state {state()}, kept {kept}")


def screenshot(file):
    # The knot in the live picture, the list marking it, the table filled.
    newer_live(live_src()[0])
    poll(10, lambda: [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#models .shown")] == ["knot.ply"])
    time.sleep(1)
    driver.save_screenshot(f"{work}/page.png")
    run("convert", f"{work}/page.png", "-strip", "-colors", "256", f"PNG8:{file}")
    print(f"the page: {file}, {os.path.getsize(file)} bytes")


def quit_wall():
    run("xdotool", "windowfocus", "--sync", window(1), "key", "Escape")
    try:
        status = wall.wait(60)
    except subprocess.TimeoutExpired:
        raise GiveUp("the wall still runs 60 s after Escape")
    err = open(f"{work}/err").read()
    check(status == 0, "Escape ends the wall with status 0", f"status {status}, stderr {err[-1500:]}")
    check(os.listdir(f"{work}/wall-tmp") == [], "nothing left in the wall's TMPDIR",
          f"left: {os.listdir(f'{work}/wall-tmp')}")


# --- the trace ------------------------------------------------------------------------
def user_matrix(s):
    """glMultMatrixd's 16 numbers for a state, or None for the start's view:
    the orientation's turn about the model's centre c = (0, 0, -5), then the
    pan and the distance: p -> R (p - c) + c + (x, y, 10 - distance)."""
    w, x, y, z = s["orientation"]
    if [w, x, y, z] == [1, 0, 0, 0] and s["position"] == [0, 0] and s["distance"] == 10:
        return None
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
         [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
         [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
    c = [0, 0, -5]
    t = [s["position"][0], s["position"][1], 10 - s["distance"]]
    move = [c[i] + t[i] - sum(r[i][j] * c[j] for j in range(3)) for i in range(3)]
    # Column by column, as OpenGL takes it.
    return [v for col in range(3) for v in (r[0][col], r[1][col], r[2][col], 0)] + move + [1]


def same_matrix(a, b):
    return (a is None) == (b is None) and (a is None or max(abs(p - q) for p, q in zip(a, b)) < 1e-9)


def passes_of_trace():
    """The traced passes, each a list of its frames (window, frustum, matrix) in
    the order drawn. A frame runs from glClear to the next GLX call; one
    swapped at once is an exposure's, between passes, and left out. A pass
    begins with a frame of tile 1's window, the first one made."""
    dump = subprocess.Popen(f"apitrace dump --color=never '{work}/wall.trace' 2>/dev/null |"
                            " grep -E ' (glX[A-Za-z]+|glClear|glFrustum|glMultMatrixd)\\('",
                            shell=True, stdout=subprocess.PIPE, text=True)
    windows, passes = [], []
    current = frustum = frame = None
    for line in dump.stdout:
        numbered = re.match(r"\d+ (.*)", line)
        if not numbered:
            continue
        call = numbered[1]
        if call.startswith("glX"):
            if frame is not None and not call.startswith("glXSwapBuffers("):
                if frame[0] == windows[0]:
                    passes.append([])
                if passes:
                    passes[-1].append(frame)
            frame = None
            made = re.search(r"draw = (\d+)", call)
            if call.startswith("glXMakeContextCurrent(") and made:
                current, frustum = made[1], None
                if current != "0" and current not in windows:
                    windows.append(current)
        elif call.startswith("glFrustum("):
            frustum = call.strip()
        elif call.startswith("glClear("):
            frame = (current, frustum, None)
        elif call.startswith("glMultMatrixd(") and frame is not None:
            numbers = re.search(r"m = \{(.*)\}", call)[1]
            frame = (frame[0], frame[1], [float(v) for v in numbers.split(",")])
    dump.wait()
    return windows, passes


def check_first_frame():
    """The cubes' first frame, call by call, is the one of the wall without a
    console (tests/first_frame.calls): --models changes nothing before a model."""
    dump = subprocess.run(f"apitrace dump --color=never '{work}/wall.trace' 2>/dev/null", shell=True,
                          capture_output=True, text=True).stdout.splitlines()
    frame = []
    for line in dump:
        call = re.sub(r"0x[0-9a-f]+", "ADDR", re.sub(r"^[0-9]+ ", "", line))
        if " glClear(" in line or frame:
            if call.startswith("glXSwapBuffers("):
                break
            frame.append(call)
    want = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "first_frame.calls")).read().splitlines()
    check(frame == want, f"the cubes' first frame with --models: the {len(want)} calls of first_frame.calls",
          f"{len(frame)} calls, the first differing: "
          f"{next((f'{a!r} for {b!r}' for a, b in zip(frame, want) if a != b), 'none')}")


def check_trace(after_drag, end):
    # The cubes' square view at each angle; the models' in the wall's shape.
    frustums = run(args.print_frustums, "90", "92", "60").splitlines() + \
        run(args.print_frustums, "--aspect", "60").splitlines()
    shaped = "60 in the wall's shape"
    angles = {tuple(frustums[6 * k:6 * k + 6]): a for k, a in enumerate((90, 92, 60, shaped))}
    windows, passes = passes_of_trace()
    if len(windows) != 6 or len(passes) < 100:
        raise GiveUp(f"the trace: {len(windows)} windows, {len(passes)} passes")
    # Every pass: the six tiles in order, one matrix, one angle's frustums.
    shape = [k for k, p in enumerate(passes) if [f[0] for f in p] != windows]
    check(not shape, f"the trace: {len(passes)} passes, each a frame of tiles 1 to 6 in order",
          f"{len(shape)} passes otherwise, the first {shape[:3]}")
    mixed = [k for k, p in enumerate(passes) if any(not same_matrix(f[2], p[0][2]) for f in p)]
    check(not mixed, "every pass draws one matrix in all six tiles",
          f"{len(mixed)} passes draw more than one, the first {mixed[:3]}")
    seen = [angles.get(tuple(f[1] for f in p)) for p in passes]
    unknown = [k for k, a in enumerate(seen) if a is None]
    order = [a for k, a in enumerate(seen) if a is not None and (k == 0 or a != seen[k - 1])]
    check(not unknown and order == [90, 92, 60, shaped],
          f"every pass: all six tiles at the frustums of one angle, 90, then 92, then 60, then {shaped}",
          f"{len(unknown)} passes at other frustums (the first {unknown[:3]}), the angles in turn {order[:8]}")
    # The drag's last turn: the first pass that draws it draws it in every tile.
    want = user_matrix(after_drag)
    first = next((k for k, p in enumerate(passes) if same_matrix(p[0][2], want)), None)
    check(first and all(same_matrix(f[2], want) for f in passes[first]) and
          not any(same_matrix(f[2], want) for f in passes[first - 1]),
          f"pass {first} of the trace, the first to draw the drag's matrix, draws it in all six tiles, "
          "the pass before it in none", "the state's matrix after the drag never drawn" if first is None else "")
    last = passes[-1]
    check(same_matrix(last[0][2], user_matrix(end)) and seen[-1] == shaped,
          f"the last pass draws the knot's framed matrix, at {shaped}", f"its matrix {last[0][2]}")


def main():
    try:
        start_wall()
        downloads = open_page()
        check_live()
        after_drag = check_drag()
        check_live_is_screen()
        check_angle()
        check_save(downloads)
        check_model_list()
        check_models()
        check_resume()
        check_tiles()
        if args.screenshot:
            screenshot(args.screenshot)
        check_background()
        check_views()
        end = state()
        quit_wall()
        check_first_frame()
        check_trace(after_drag, end)
        check_clear_colours()
    except GiveUp as why:
        fail(f"{why} (giving up)")
    except Exception as error:  # selenium's, a tool's: the test cannot go on
        traceback.print_exc()
        fail(f"{type(error).__name__}: {error} (giving up)")
    finally:
        cleanup()
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
