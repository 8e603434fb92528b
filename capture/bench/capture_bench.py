#!/usr/bin/env python3
"""Measures kivomar-capture over the Qt test window: its start-up (process start and the
accessibility bus, until it answers a ping), its first answer after that, its resident memory
started alone and asked nothing (4 s after its start, with the display and without one), once
ready and after its first text recognition (which loads the recogniser: what it held from its
start when it loaded the recogniser there), the load, the first recognition beside the ones after
it (its extra time is the load), the same on one CPU shared with five busy loops, the
request-to-reply latency through accessibility and through text recognition, and the memory of a
helper started as the application starts its own (--preload-after=5), asked nothing: after its
background load and after the idle time (5 minutes) that lets it go again. That last figure makes
the benchmark last at least five minutes."""
import json
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_driver import PATIENCE, PRELOAD_THREAD, read_line, thread_names, window_env  # noqa: E402

REQUESTS = 20
STARTS = 5
# How long a helper started alone is left before its memory is read.
IDLE_SECONDS = 4
# How many recognitions follow the first one, the recogniser loaded.
AGAIN = 5
# The busy loops that share the helper's one CPU in the busy measurement.
BUSY_LOOPS = 5
# The application's helper: the quiet time before its background load, and the idle time after
# which it lets go of what it loaded (kRecognizerIdle).
PRELOAD_AFTER = 5
IDLE_LET_GO_SECONDS = 300


class Helper:
    """A helper started with its start-up figures logged; `phases` holds them once it is ready."""

    def __init__(self, capture_bin, display=True, args=()):
        env = dict(os.environ)
        env["KIVOMAR_LOG"] = "warn,capture=debug"
        if not display:
            env.pop("DISPLAY", None)
        self.started = time.monotonic()
        self.proc = subprocess.Popen([capture_bin, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.phases = {}
        self.reader = threading.Thread(target=self._stderr, daemon=True)
        self.reader.start()

    def _stderr(self):
        # "... accessibility bus connected after N ms" and "... text recognition loaded in N ms"
        for raw in self.proc.stderr:
            line = raw.decode(errors="replace")
            numbers = [int(w) for w in line.split() if w.isdigit()]
            for phase, text in (("ready", "accessibility bus connected after"),
                                ("recognition", "text recognition loaded in")):
                if text in line and numbers:
                    self.phases[phase] = numbers[-1]

    def ask(self, req):
        """The time to the reply (ms) and the reply: the one line that answers the request."""
        t0 = time.monotonic()
        self.proc.stdin.write((json.dumps(req) + "\n").encode())
        self.proc.stdin.flush()
        line = read_line(self.proc.stdout, PATIENCE)
        if line is None:
            raise SystemExit(f"capture_bench: no reply to {req}")
        return (time.monotonic() - t0) * 1000, json.loads(line)

    def rss_mb(self, field="VmRSS"):
        """The resident memory (or one of its parts: RssAnon, RssFile) in MB."""
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
        return -1

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(PATIENCE)
        self.reader.join(PATIENCE)


def busy_recognition(capture_bin, ja, en_ocr):
    """The first recognition of a helper on one CPU shared with five busy loops, the median of the
    recognitions after it, and its load (ms; None when the helper did not log it)."""
    cpu = max(os.sched_getaffinity(0))
    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(BUSY_LOOPS)]
    helper = None
    try:
        for loop in loops:
            os.sched_setaffinity(loop.pid, {cpu})
        helper = Helper(capture_bin)
        os.sched_setaffinity(helper.proc.pid, {cpu})
        helper.ask({"ping": True})
        helper.ask(ja)
        first, reply = helper.ask(en_ocr)
        if reply.get("source") != "ocr":
            raise SystemExit(f"capture_bench: the busy first recognition failed: {reply}")
        later = statistics.median(helper.ask(en_ocr)[0] for _ in range(AGAIN))
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
        if helper:
            helper.close()
    return first, later, helper.phases.get("recognition")


def await_preload(helper):
    """Waits until the helper's background load has come and gone; the moment it had gone."""
    deadline = time.monotonic() + PATIENCE
    while PRELOAD_THREAD not in thread_names(helper.proc.pid) and "recognition" not in helper.phases:
        if time.monotonic() > deadline:
            raise SystemExit("capture_bench: the application's helper loaded nothing in the background")
        time.sleep(0.05)
    while PRELOAD_THREAD in thread_names(helper.proc.pid):
        if time.monotonic() > deadline:
            raise SystemExit("capture_bench: the background load did not end")
        time.sleep(0.05)
    return time.monotonic()


def main():
    capture_bin, window_bin = sys.argv[1], sys.argv[2]
    window = subprocess.Popen([window_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=window_env())
    helper = None
    # The application's own helper, started as the application starts it and asked nothing: its
    # memory once it has loaded text recognition in the background, and once it has let it go
    # again (the idle time after the load), beside the other measurements meanwhile.
    app_helper = Helper(capture_bin, args=[f"--preload-after={PRELOAD_AFTER}"])
    try:
        targets = {t["name"]: t for t in json.loads(read_line(window.stdout, PATIENCE))["targets"]}
        ja = {"x": targets["ja"]["x"], "y": targets["ja"]["y"], "ocrOnly": False}

        # Wait until the window's tree is on the bus, with a helper of its own.
        helper = Helper(capture_bin)
        deadline = time.monotonic() + PATIENCE
        while helper.ask(ja)[1].get("source") != "accessibility" and time.monotonic() < deadline:
            time.sleep(0.25)
        helper.close()

        ready, first, phases = [], [], []
        for _ in range(STARTS):
            helper = Helper(capture_bin)
            helper.ask({"ping": True})
            ready.append((time.monotonic() - helper.started) * 1000)
            ms, reply = helper.ask(ja)
            if reply.get("source") != "accessibility":
                print(f"capture_bench: first request after the start missed: {reply}", file=sys.stderr)
                return 1
            first.append(ms)
            helper.close()  # the figures are logged before the first answer
            phases.append(helper.phases)
        print(f"capture_start_ready_ms: {statistics.median(ready):.1f}")
        values = [p["ready"] for p in phases if "ready" in p]
        if values:
            print(f"capture_start_accessibility_ms: {statistics.median(values):.1f}")
        print(f"capture_first_reply_ms: {statistics.median(first):.1f}")
        print(f"capture_first_reply_max_ms: {max(first):.1f}")

        # Memory of a helper started alone and asked nothing (as each `kivomar --call` leaves
        # one), with the display and without one.
        idle = {}
        for name, display in (("", True), ("_no_display", False)):
            helper = Helper(capture_bin, display)
            time.sleep(IDLE_SECONDS)
            idle[name] = helper.rss_mb()
            if display:
                idle_anon, idle_file = helper.rss_mb("RssAnon"), helper.rss_mb("RssFile")
            print(f"capture_rss_idle{name}_mb: {idle[name]:.1f}")
            helper.close()

        # Memory once ready and after an accessible answer, then after the first recognition, which
        # loads the recogniser.
        helper = Helper(capture_bin)
        helper.ask({"ping": True})
        helper.ask(ja)
        print(f"capture_rss_ready_mb: {helper.rss_mb():.1f}")
        t = targets["en"]
        en_ocr = {"x": t["x"], "y": t["y"], "ocrOnly": True}
        ms, reply = helper.ask(en_ocr)
        if reply.get("source") != "ocr":
            print(f"capture_bench: the first recognition failed: {reply}", file=sys.stderr)
            return 1
        print(f"capture_first_recognition_ms: {ms:.1f}")
        loaded = helper.rss_mb()
        print(f"capture_rss_after_recognition_mb: {loaded:.1f}")
        print(f"capture_rss_idle_vs_recognition_ratio: {idle[''] / loaded:.2f}")
        # The same request again, the recogniser loaded: the first one's extra time is its load.
        later = statistics.median(helper.ask(en_ocr)[0] for _ in range(AGAIN))
        print(f"capture_later_recognition_ms: {later:.1f}")
        print(f"capture_first_recognition_extra_ms: {ms - later:.1f}")
        print(f"capture_first_vs_later_recognition_ratio: {ms / later:.1f}")
        helper.close()
        if "recognition" in helper.phases:
            print(f"capture_recognition_load_ms: {helper.phases['recognition']:.1f}")

        # The same on a busy machine: the helper on one CPU that five busy loops share.
        busy_first, busy_later, busy_load = busy_recognition(capture_bin, ja, en_ocr)
        print(f"capture_busy_first_recognition_ms: {busy_first:.1f}")
        print(f"capture_busy_later_recognition_ms: {busy_later:.1f}")
        if busy_load is not None:
            print(f"capture_busy_recognition_load_ms: {busy_load:.1f}")

        app_helper.ask({"ping": True})
        preloaded = await_preload(app_helper)
        print(f"capture_app_rss_after_preload_mb: {app_helper.rss_mb():.1f}")

        helper = Helper(capture_bin)
        helper.ask({"ping": True})
        # The recogniser loaded first, so that the figures below are the answers' own.
        helper.ask({"x": targets["en"]["x"], "y": targets["en"]["y"], "ocrOnly": True})
        for name, ocr in (("accessibility", False), ("ocr", True)):
            times = []
            for i in range(REQUESTS):
                t = targets["ja" if i % 2 == 0 else "en"]
                ms, reply = helper.ask({"x": t["x"], "y": t["y"], "ocrOnly": ocr})
                if not reply.get("ok"):
                    print(f"capture_bench: {name} request failed: {reply}", file=sys.stderr)
                    return 1
                times.append(ms)
            print(f"capture_{name}_median_ms: {statistics.median(times):.1f}")
            print(f"capture_{name}_max_ms: {max(times):.1f}")
        helper.close()

        # The application's helper, the idle time after its background load (and a margin).
        time.sleep(max(0.0, preloaded + IDLE_LET_GO_SECONDS + 10 - time.monotonic()))
        let_go = app_helper.rss_mb()
        print(f"capture_app_rss_after_idle_mb: {let_go:.1f}")
        print(f"capture_app_rss_idle_vs_started_alone_ratio: {let_go / idle[''] :.2f}")
        # What it holds beyond a helper that never loaded: heap, and the recogniser's library pages.
        print(f"capture_app_rss_after_idle_anon_mb: {app_helper.rss_mb('RssAnon'):.1f}")
        print(f"capture_app_rss_after_idle_file_mb: {app_helper.rss_mb('RssFile'):.1f}")
        print(f"capture_rss_idle_anon_mb: {idle_anon:.1f}")
        print(f"capture_rss_idle_file_mb: {idle_file:.1f}")
    finally:
        if app_helper.proc.poll() is None:
            app_helper.close()
        if helper and helper.proc.poll() is None:
            helper.close()
        window.stdin.close()
        window.wait(PATIENCE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
