#!/usr/bin/env python3
"""The lookup road end to end: the real input hook, events loop and capture helper on a real
X11 desktop (started by scripts/test-session --desktop: Xvfb, a D-Bus session bus and the AT-SPI
bus).

  road_e2e.py <road_harness> <kivomar-capture> <road_window>            the checks
  road_e2e.py <road_harness> <kivomar-capture> <road_window> --bench N  the latency benchmark
  ... --reply-timeout-ms N   the capture client's reply deadline (default: the client's 1.5 s).
      The checks are about the road, not its speed: with the sanitizer builds of the helper and
      of the test window on a loaded machine, an answer may take longer, so the test allows more.

Checks: an XTest Shift tap over 食べた in the test window gives a "lookup" event whose payload
holds 食べる; a second tap there hides the popup; with Ctrl+Alt+J as trigger the J never reaches
the window while other keys do. The benchmark prints "name: value" lines: the median time from
the tap's release to the "lookup" event over N taps, and the medians of the payload's timing.
Exits 1 with the failed checks listed when anything is wrong.
"""
import ctypes
import json
import os
import queue
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

failures = []
BENCH = "--bench" in sys.argv
# How long an answer (an event, a program's start or end) may take at most: a sanitizer build on a
# loaded two-core machine is slow, and a wait ends as soon as what it waits for has come.
PATIENCE = 120


def log(*args):
    print(*args, file=sys.stderr if BENCH else sys.stdout, flush=True)


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr, flush=True)
    return cond


# ---- XTest through Xlib, so a key release can be timed to the moment it is sent ----

XK_SHIFT_L, XK_CONTROL_L, XK_ALT_L = 0xFFE1, 0xFFE3, 0xFFE9
XK_J, XK_X, XK_Y = 0x006A, 0x0078, 0x0079
QT_KEY_J, QT_KEY_X, QT_KEY_Y = 0x4A, 0x58, 0x59


class XTest:
    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(None)
        if not self.dpy:
            raise SystemExit("cannot open the display")

    def key(self, keysym, down):
        code = self.x11.XKeysymToKeycode(self.dpy, keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x11.XSync(self.dpy, 0)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XSync(self.dpy, 0)

    def tap(self, keysym, hold=0.06):
        """Presses and releases a key; returns CLOCK_MONOTONIC nanoseconds just before the release."""
        self.key(keysym, True)
        time.sleep(hold)
        released = time.monotonic_ns()
        self.key(keysym, False)
        return released


# ---- child processes whose output lines arrive on a queue ----

class Child:
    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode(errors="replace").rstrip("\n"))
        self.lines.put(None)

    def next(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def send(self, line):
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


class Harness(Child):
    """The road harness: engine events as (time ns, name, payload), command answers as "ok"."""

    def wait_for(self, want, timeout):
        """The next line for which want(line) holds, skipping the others; None on time-out."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            line = self.next(max(left, 0)) if left > 0 else None
            if line is None or want(line):
                return line

    def command(self, text):
        self.send(text)
        return check(self.wait_for(lambda l: l == "ok", PATIENCE) is not None, f"harness answers {text!r}")

    def events(self, names, timeout):
        """The next engine event named in `names`: (ns, name, payload) or None."""
        line = self.wait_for(lambda l: l.startswith("event ") and l.split(" ", 3)[2] in names, timeout)
        if line is None:
            return None
        _, ns, name, payload = line.split(" ", 3)
        return int(ns), name, json.loads(payload)


def write_dictionary(path):
    terms = [["食べる", "たべる", "v1", "v1", 10, ["to eat"], 1, ""],
             ["昨日", "きのう", "n", "", 0, ["yesterday"], 2, ""],
             ["パン", "パン", "n", "", 0, ["bread"], 3, ""]]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("index.json", json.dumps({"title": "Road e2e", "revision": "1", "format": 3}))
        z.writestr("term_bank_1.json", json.dumps(terms, ensure_ascii=False))


def holds_taberu(payload):
    if payload.get("kind") != "terms":
        return False
    return any(e.get("expression") == "食べる" for e in payload.get("result", {}).get("entries", []))


def loading_notice(event):
    """Whether a "lookup" event is the message that the tap waits for text recognition to load,
    which the tap's own answer comes to replace."""
    payload = event[2]["payload"] if event and event[1] == "lookup" else {}
    return payload.get("kind") == "empty" and payload.get("message") == "正在載入文字辨識…"


def first_lookup(x11, harness, target):
    """Taps Shift over the target until the lookup finds 食べる (the window's accessible tree may
    need a moment to reach the bus). Every tap ends in a "lookup" event, a message when nothing was
    read (after the one saying that text recognition loads, when the tap waits for that). The
    successful "lookup" event, or None."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        x11.move(target["x"], target["y"])
        x11.tap(XK_SHIFT_L)
        ev = harness.events({"lookup"}, PATIENCE)
        if loading_notice(ev):
            ev = harness.events({"lookup"}, PATIENCE)
        if ev and holds_taberu(ev[2]["payload"]):
            return ev
        log("lookup not there yet:", ev[2]["payload"] if ev else "no event")
        harness.command("hidden")
    return None


def run_checks(x11, harness, window, target, window_id):
    ev = first_lookup(x11, harness, target)
    if not check(ev is not None, "a Shift tap over 食べた gives a lookup of 食べる"):
        return
    e = ev[2]
    p = e["payload"]
    check(e["x"] == target["x"] and e["y"] == target["y"], f"lookup at the tap point, got {e['x']},{e['y']}")
    rect = e["lineRect"]
    check(isinstance(rect, list) and len(rect) == 4 and rect[1] <= target["y"] <= rect[1] + rect[3],
          f"lineRect holds the point, got {rect}")
    check(p["scannedText"].startswith("食べた"), f"scannedText from 食, got {p['scannedText']!r}")
    check(set(p["timing"]) == {"captureMs", "lookupMs", "source", "prefetched"}, f"timing keys, got {p['timing']}")
    check(p["source"] in ("accessibility", "ocr"), f"source, got {p['source']}")
    log(f"lookup of 食べる: source {p['source']}, timing {p['timing']}")

    # The popup is shown now: a second tap on the same spot hides it, with no lookup.
    x11.tap(XK_SHIFT_L)
    ev = harness.events({"lookup", "hide"}, PATIENCE)
    check(ev is not None and ev[1] == "hide", f"a second tap hides the popup, got {ev}")

    # Ctrl+Alt+J as trigger: the lookup happens, the J never reaches the focused window.
    harness.command("trigger Ctrl+Alt+J")
    harness.command("hidden")
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=False, timeout=PATIENCE)
    keys = []

    def window_key(want, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = window.next(deadline - time.monotonic())
            if line is None:
                return False
            k = json.loads(line).get("key")
            keys.append(k)
            if k == want:
                return True
        return False

    x11.tap(XK_X)
    if not check(window_key(QT_KEY_X, PATIENCE), "the focused test window receives an ordinary key"):
        return
    keys.clear()
    x11.key(XK_CONTROL_L, True)
    x11.key(XK_ALT_L, True)
    x11.tap(XK_J)
    x11.key(XK_ALT_L, False)
    x11.key(XK_CONTROL_L, False)
    ev = harness.events({"lookup"}, PATIENCE)
    check(ev is not None and holds_taberu(ev[2]["payload"]), f"Ctrl+Alt+J looks up 食べる, got {ev}")
    x11.tap(XK_Y)
    check(window_key(QT_KEY_Y, PATIENCE), "a key after the trigger reaches the window")
    check(QT_KEY_J not in keys, f"J never reaches the window, keys seen {keys}")


def run_bench(x11, harness, target, count):
    if first_lookup(x11, harness, target) is None:
        print("road_bench: no lookup of 食べる", file=sys.stderr)
        return 1
    latencies, capture_ms, lookup_ms, prefetched = [], [], [], 0
    for _ in range(count):
        harness.command("hidden")
        x11.move(target["x"], target["y"])
        time.sleep(0.15)
        released = x11.tap(XK_SHIFT_L, hold=0.08)
        ev = harness.events({"lookup"}, 8)
        if ev is None or not holds_taberu(ev[2]["payload"]):
            print(f"road_bench: tap without a lookup of 食べる: {ev}", file=sys.stderr)
            return 1
        latencies.append((ev[0] - released) / 1e6)
        timing = ev[2]["payload"]["timing"]
        capture_ms.append(timing["captureMs"])
        lookup_ms.append(timing["lookupMs"])
        prefetched += 1 if timing["prefetched"] else 0
        time.sleep(0.2)
    print(f"road_tap_release_to_lookup_ms_p50: {statistics.median(latencies):.1f}")
    print(f"road_tap_release_to_lookup_ms_max: {max(latencies):.1f}")
    print(f"road_capture_ms_p50: {statistics.median(capture_ms)}")
    print(f"road_lookup_ms_p50: {statistics.median(lookup_ms)}")
    print(f"road_prefetched_taps: {prefetched}/{count}")
    return 0


def main():
    harness_bin, capture_bin, window_bin = sys.argv[1:4]
    count = int(sys.argv[sys.argv.index("--bench") + 1]) if BENCH else 0
    env = dict(os.environ)
    env.update(QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               ASAN_OPTIONS="detect_leaks=0")
    window = Child([window_bin], env=env)
    harness = None
    work = tempfile.TemporaryDirectory(prefix="kivomar-road-")
    try:
        line = window.next(PATIENCE)
        if not line:
            print("FAIL: the test window printed no target", file=sys.stderr)
            return 1
        shown = json.loads(line)
        target, window_id = shown["target"], shown["window"]

        archive = os.path.join(work.name, "road.zip")
        write_dictionary(archive)
        data = os.path.join(work.name, "data")
        os.makedirs(data)
        hp_env = dict(os.environ)
        hp_env["ASAN_OPTIONS"] = "detect_leaks=0"
        argv = [harness_bin, "--capture", capture_bin, "--data", data, "--archive", archive]
        if "--reply-timeout-ms" in sys.argv:
            argv += ["--reply-timeout-ms", sys.argv[sys.argv.index("--reply-timeout-ms") + 1]]
        harness = Harness(argv, env=hp_env)
        if harness.wait_for(lambda l: l == "ready", PATIENCE) is None:
            print("FAIL: the harness did not get ready", file=sys.stderr)
            return 1

        x11 = XTest()
        if BENCH:
            return run_bench(x11, harness, target, count)
        run_checks(x11, harness, window, target, window_id)
    finally:
        if harness:
            harness.close()
        window.close()
        work.cleanup()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("road e2e: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
