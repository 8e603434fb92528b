#!/usr/bin/env python3
"""Checks the real kivomar-capture against a real browser on a local page.

Started by scripts/test-session --desktop (Xvfb, a D-Bus session bus and the AT-SPI bus), like the
Qt test. The helper answers first, so that it turns the desktop's accessibility switch on before the
browser starts (a browser builds its accessibility tree only when the switch is on). The browser
reports where each character of its page lies on screen; the helper must then read the word at
those points through "accessibility", from inside the page's blocks and links, not the
placeholders of the document around them.

Exits 77 (skipped) when no browser is installed, 1 with the failed checks listed when anything is
wrong.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import e2e_driver as e2e

here = os.path.dirname(os.path.abspath(__file__))
BROWSERS = ("firefox-esr", "firefox")


class Browser:
    """Firefox on a fresh profile, its output read by a thread for the page's report line."""

    def __init__(self, exe, work):
        profile = os.path.join(work, "profile")
        os.makedirs(profile)
        shutil.copy(os.path.join(here, "browser_prefs.js"), os.path.join(profile, "user.js"))
        env = dict(os.environ, HOME=work, MOZ_CRASHREPORTER_DISABLE="1")
        env.pop("MOZ_HEADLESS", None)
        page = "file://" + os.path.join(here, "browser_page.html")
        self.proc = subprocess.Popen(
            [exe, "--no-remote", "--new-instance", "--profile", profile, "--width", "1000", "--height", "600", page],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
            start_new_session=True)
        self.report = None
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace")
            if line.startswith("KIVOMAR ") and self.report is None:
                self.report = json.loads(line[len("KIVOMAR "):])
                self.ready.set()
        self.ready.set()

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(15)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(5)


def read_until_accessible(helper, point, seconds):
    """The helper's reply at the point, asked again until it comes through accessibility."""
    deadline = time.monotonic() + seconds
    while True:
        reply = helper.request({"x": point["x"], "y": point["y"]})
        if reply.get("source") == "accessibility" or time.monotonic() > deadline:
            return reply
        time.sleep(0.5)


def check_word(reply, chars, index, word, what):
    """The reply holds the character at the point under its cursor and the word around it."""
    ch = chars[index]["ch"]
    text, off = reply.get("text", ""), reply.get("cursorOffset", -1)
    e2e.check(reply.get("ok") is True and reply.get("source") == "accessibility",
              f"{what}: accessibility hit, got {reply}")
    e2e.check(0 <= off < len(text) and text[off] == ch, f"{what}: {ch!r} under the cursor, got {text!r}@{off}")
    e2e.check(word in text and "\ufffc" not in word and text.count("\ufffc") < len(text) / 2,
              f"{what}: the word {word!r} in the text, got {text!r}")
    rect = reply.get("lineRect")
    e2e.check(isinstance(rect, list) and len(rect) == 4 and rect[2] < 900 and
              rect[0] - 3 <= chars[index]["x"] <= rect[0] + rect[2] + 3,
              f"{what}: lineRect of the character, not of the window, got {rect}")


def main():
    exe = next((shutil.which(b) for b in BROWSERS if shutil.which(b)), None)
    if not exe:
        print("no browser installed (scripts/setup installs firefox-esr): skipped", file=sys.stderr)
        return 77
    e2e.capture_bin = sys.argv[1]
    work = tempfile.mkdtemp(prefix="kivomar-browser-e2e-")
    helper = e2e.Helper()
    browser = None
    try:
        # Nothing is on screen yet; the answer is a miss, and the switch is on from here. The first
        # answer waits for the recognizer to load, which takes long on a loaded machine.
        first = helper.request({"x": 5, "y": 5}, timeout=180)
        e2e.check(first.get("ok") is False, f"empty screen: a miss, got {first}")
        browser = Browser(exe, work)
        if not browser.ready.wait(180) or browser.report is None:
            e2e.check(False, "the browser showed the page and reported its characters")
            return 1
        ja, en = browser.report["ja"], browser.report["en"]
        text = "".join(c["ch"] for c in ja)
        # 映 of 映画 (bold, part of the paragraph's own text), then 達 inside the link 友達.
        eiga, tomo = text.index("映"), text.index("達")
        check_word(read_until_accessible(helper, ja[eiga], 150), ja, eiga, "映画を見に", "ja paragraph")
        check_word(read_until_accessible(helper, ja[tomo], e2e.PATIENCE), ja, tomo, "友達", "ja link")
        fox = "".join(c["ch"] for c in en).index("fox") + 1
        check_word(read_until_accessible(helper, en[fox], e2e.PATIENCE), en, fox, "brown fox jumps", "en paragraph")
        # The text reaches the ends of the sentence around the word: on one line, and wrapped over
        # the lines of its paragraph (one line of the page's text).
        for name, words in (("sentence", ("She", "station", "timetable")), ("wrapped", ("We", "looked", "left"))):
            chars = browser.report[name]
            whole = "".join(c["ch"] for c in chars)
            for word in words:
                i = whole.index(word)
                reply = read_until_accessible(helper, chars[i], e2e.PATIENCE)
                check_word(reply, chars, i, word, f"{name}: {word}")
                e2e.check(reply.get("text") == whole, f"{name}: {word}: the whole paragraph, got {reply.get('text')!r}")
    finally:
        if browser:
            browser.close()
        code, err = helper.close()
        e2e.check(code == 0, f"helper exit status 0, got {code}")
        shutil.rmtree(work, ignore_errors=True)
    return e2e.report("capture browser e2e")


if __name__ == "__main__":
    sys.exit(main())
