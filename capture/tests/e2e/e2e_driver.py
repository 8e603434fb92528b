#!/usr/bin/env python3
"""Checks the real kivomar-capture against a Qt test window on a private X display.

Started by scripts/test-session --desktop (Xvfb, a D-Bus session bus and the AT-SPI bus). Exits 1
with the failed checks listed when anything is wrong.
"""
import json
import os
import select
import subprocess
import sys
import tempfile
import time

capture_bin = window_bin = None
failures = []

# How long a reply (or a program's start or end) may take at most: a sanitizer build on a loaded
# two-core machine is slow, and a wait ends as soon as what it waits for has come.
PATIENCE = 120


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


# The name of the helper's thread that loads its text recogniser, alive only during the load, and
# of the one that loads it in the background.
LOAD_THREAD = "ocr-load"
PRELOAD_THREAD = "ocr-preload"


def thread_names(pid):
    """The names of the threads of a process."""
    names = set()
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                names.add(comm.read().strip())
        except OSError:
            pass  # the thread has ended
    return names


def read_line(stream, timeout):
    """One line from a pipe within `timeout` seconds, or None."""
    fd = stream.fileno()
    buf = b""
    deadline = time.monotonic() + timeout
    while not buf.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            return None
        chunk = os.read(fd, 1)
        if not chunk:
            return buf.decode() if buf else None
        buf += chunk
    return buf.decode()


def window_env():
    env = dict(os.environ)
    env.update(QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    return env


def start_capture():
    return subprocess.Popen([capture_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


class Helper:
    """A client that keeps to the protocol to the letter: every request line it writes is answered
    by exactly one reply line, in order, so it reads one line per request."""

    def __init__(self):
        self.proc = start_capture()

    def write(self, lines):
        """Writes request lines at once, ahead of their replies."""
        self.proc.stdin.write(b"".join(line.encode() + b"\n" for line in lines))
        self.proc.stdin.flush()

    def ask(self, line, timeout=PATIENCE):
        self.write([line])
        return read_line(self.proc.stdout, timeout)

    def request(self, obj, timeout=PATIENCE):
        """The one reply line to a request."""
        raw = self.ask(json.dumps(obj), timeout)
        check(raw is not None, f"a reply to {obj}")
        return json.loads(raw) if raw else {}

    def close(self):
        """Closes the helper's input; its exit status (None when it did not end) and standard error."""
        self.proc.stdin.close()
        try:
            code = self.proc.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = None
        err = self.proc.stderr.read().decode(errors="replace")
        return code, err


def char_window(text, index):
    """The helper's window around a character: the line holding it (the test lines are far shorter
    than the window's reach of 400 characters either side)."""
    a = min(index, len(text))
    start = text.rfind("\n", 0, a) + 1
    end = text.find("\n", a)
    if end < 0:
        end = len(text)
    if end == a and a < len(text):
        end += 1
    return text[start:end], a - start


def similar(a, b):
    """Share of the characters of b found in order in a (a rough recognition score)."""
    i = 0
    for ch in a:
        if i < len(b) and ch == b[i]:
            i += 1
    return i / max(len(b), 1)


def ocr_reply_after_input_closed(request, close_input):
    """The reply of a new helper to one request that needs text recognition (its first, so it
    loads the recogniser), the input closed right after the request or kept open until the reply."""
    proc = subprocess.Popen([capture_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdin.write((json.dumps(request) + "\n").encode())
    proc.stdin.flush()
    if close_input:
        proc.stdin.close()
    raw = read_line(proc.stdout, PATIENCE)
    if not close_input:
        proc.stdin.close()
    try:
        code = proc.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = None
    proc.stdout.close()
    proc.stderr.close()
    reply = json.loads(raw) if raw else {}
    return {k: reply.get(k) for k in ("ok", "text", "source", "reason")}, code


def check_input_closed(targets):
    """A request written just before the input closes is answered as with the input open (the
    helper used to take the closed input for a client that has gone, and answered that text
    recognition was unavailable). A helper whose client has gone (nobody reads its output) ends
    within a second, also in the middle of a load that hangs (the language data here are pipes
    nobody writes), and so does one loading in the background as asked at its start. An argument it
    does not know ends it with its usage."""
    ja = targets["ja"]
    request = {"x": ja["x"], "y": ja["y"], "ocrOnly": True}
    kept, kept_code = ocr_reply_after_input_closed(request, False)
    closed, closed_code = ocr_reply_after_input_closed(request, True)
    check(kept.get("source") == "ocr", f"input kept open: the line recognised, got {kept}")
    check(closed == kept and closed_code == 0 and kept_code == 0,
          f"input closed after the request: answered as with it open, got {closed} (status {closed_code}), "
          f"with it open {kept} (status {kept_code})")

    with tempfile.TemporaryDirectory() as data:
        for name in ("eng.traineddata", "jpn.traineddata"):
            os.mkfifo(os.path.join(data, name))
        env = dict(os.environ, TESSDATA_PREFIX=data)
        cases = (("a request waits for the load", [], request, LOAD_THREAD),
                 ("the load runs in the background", ["--preload-after=0"], None, PRELOAD_THREAD))
        for name, args, req, thread in cases:
            proc = subprocess.Popen([capture_bin, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=env)
            if req:
                proc.stdin.write((json.dumps(req) + "\n").encode())
                proc.stdin.flush()
            deadline = time.monotonic() + PATIENCE
            loading = False
            while not loading and proc.poll() is None and time.monotonic() < deadline:
                try:
                    loading = thread in thread_names(proc.pid)
                except OSError:
                    break
                time.sleep(0.01)
            check(loading, f"{name}: the helper loads on a thread named {thread!r}")
            if req:
                # The input closed, the request still waits for its load, as with the input open;
                # once nobody reads the output, nothing waits for the load any more.
                proc.stdin.close()
                time.sleep(0.5)
                check(proc.poll() is None and not select.select([proc.stdout], [], [], 0)[0],
                      f"{name}: the input closed, the request waits for its load, status {proc.poll()}")
                closed = time.monotonic()
                proc.stdout.close()
            else:
                # No request waits: the end of the input ends the helper.
                closed = time.monotonic()
                proc.stdin.close()
            try:
                code = proc.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                proc.kill()
                code = proc.wait()
            took = time.monotonic() - closed
            check(code == 0 and took < 1.0, f"{name}: ends within a second of its client going, took {took:.2f} s, status {code}")
            if not proc.stdout.closed:
                proc.stdout.close()
            proc.stderr.close()
    bad = subprocess.run([capture_bin, "--preload-after=soon"], stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=PATIENCE)
    check(bad.returncode == 2 and b"usage: kivomar-capture" in bad.stderr,
          f"an argument it does not know: status 2 and its usage, got {bad.returncode} {bad.stderr!r}")


def main():
    global capture_bin, window_bin
    capture_bin, window_bin = sys.argv[1], sys.argv[2]
    def checks(targets):
        by_name = {t["name"]: t for t in targets}
        run_checks(by_name)
        check_input_closed(by_name)

    return run_with_window(window_bin, "test window", "capture e2e", checks)


def run_with_window(window_bin, window_name, label, body):
    """Starts a Qt test window, hands the targets it prints to `body`, closes the window and
    reports the checks under `label`: 0 when every check passed, else 1."""
    with_window(window_bin, window_name, body)
    return report(label)


def with_window(window_bin, window_name, body):
    """Starts a Qt test window, hands the targets it prints to `body` and closes the window."""
    window = subprocess.Popen([window_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=window_env())
    try:
        line = read_line(window.stdout, PATIENCE)
        check(bool(line), f"the {window_name} printed its targets")
        if line:
            body(json.loads(line)["targets"])
    finally:
        window.stdin.close()
        try:
            window.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            window.kill()


def report(label):
    """0 and a line saying so when every check passed, else 1 with the number of failures."""
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print(f"{label}: all checks passed")
    return 0


def run_checks(targets):
    # Requests that need text recognition first, written all at once to a helper that has just
    # started (its recogniser not loaded: the first of them loads it): exactly one reply each, in
    # order, and nothing more, so the ping written after them is answered by the very next line.
    h = Helper()
    en, ja = targets["en"], targets["ja"]
    ahead = [{"x": en["x"], "y": en["y"], "ocrOnly": True}, {"x": ja["x"], "y": ja["y"], "ocrOnly": True},
             {"x": 40, "y": 40}, [1], {"x": en["x"], "y": en["y"], "ocrOnly": True}]
    h.write([json.dumps(r) for r in ahead])
    # The first of them loads the recogniser on a thread named for the load, by which the
    # application's capture client tells a helper that loads from one that hangs.
    loading = False
    deadline = time.monotonic() + PATIENCE
    while not select.select([h.proc.stdout], [], [], 0.005)[0] and time.monotonic() < deadline:
        loading = loading or LOAD_THREAD in thread_names(h.proc.pid)
    check(loading, f"requests ahead: the recogniser loads on a thread named {LOAD_THREAD!r}")
    replies = []
    for r in ahead:
        raw = read_line(h.proc.stdout, PATIENCE)
        check(raw is not None, f"requests ahead: a reply to {r}")
        replies.append(json.loads(raw) if raw else {})
    got = [(r.get("ok"), r.get("source"), r.get("reason"), r.get("error", "")[:4]) for r in replies]
    want = [(True, "ocr", None, ""), (True, "ocr", None, ""), (False, None, "noText", "ax: "),
            (False, None, None, "bad "), (True, "ocr", None, "")]
    check(got == want, f"requests ahead: one reply each in order, got {replies}")
    check("quick brown fox" in replies[0].get("text", "") and replies[0] == replies[4],
          f"requests ahead: the English line twice, got {replies[0]} and {replies[4]}")
    check(similar(replies[1].get("text", ""), ja["line"]) >= 0.8, f"requests ahead: the Japanese line, got {replies[1]}")
    r = h.request({"ping": True})
    check(r == {"ok": True, "ready": True}, f"requests ahead: the next line answers the ping, got {r}")
    check(LOAD_THREAD not in thread_names(h.proc.pid), "requests ahead: the load's thread ends with the load")
    h.close()

    h = Helper()
    # A ping is answered once the helper is ready (it answers nothing before); readiness does not
    # wait for text recognition, which is loaded when a request first needs it.
    r = h.request({"ping": True})
    check(r == {"ok": True, "ready": True} and list(r.keys()) == ["ok", "ready"], f"ping: ready, got {r}")
    # The helper's own name, in ps and top.
    with open(f"/proc/{h.proc.pid}/comm") as comm:
        name = comm.read().strip()
    check(name == "kivomar-capture", f"process name kivomar-capture, got {name!r}")

    # The accessibility tree of a freshly shown window may need a moment to reach the bus.
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        reply = h.request({"x": ja["x"], "y": ja["y"], "ocrOnly": False})
        if reply.get("ok") and reply.get("source") == "accessibility":
            break
        time.sleep(0.25)

    # Accessibility: the window of text around the character and the character's index in it.
    for name in ("ja", "en", "astral"):
        t = targets[name]
        r = h.request({"x": t["x"], "y": t["y"], "ocrOnly": False})
        want_text, want_offset = char_window(t["document"], t["docIndex"])
        check(r.get("ok") is True and r.get("source") == "accessibility", f"{name}: accessibility hit, got {r}")
        check(r.get("text") == want_text, f"{name}: text {want_text!r}, got {r.get('text')!r}")
        check(r.get("cursorOffset") == want_offset, f"{name}: cursorOffset {want_offset}, got {r.get('cursorOffset')}")
        rect = r.get("lineRect")
        check(isinstance(rect, list) and len(rect) == 4 and rect[0] - 3 <= t["x"] <= rect[0] + rect[2] + 3,
              f"{name}: lineRect around the point, got {rect}")
        check(list(r.keys()) == ["ok", "text", "cursorOffset", "source", "lineRect"], f"{name}: key order {list(r.keys())}")

    # A point inside the selection answers the selection.
    s = targets["selected"]
    r = h.request({"x": s["x"], "y": s["y"]})
    check(r.get("source") == "selection" and r.get("text") == "言葉" and r.get("cursorOffset") == 0,
          f"selection: got {r}")

    # Text recognition on request.
    r = h.request({"x": en["x"], "y": en["y"], "ocrOnly": True})
    check(r.get("ok") is True and r.get("source") == "ocr", f"ocr en: hit, got {r}")
    text = r.get("text", "")
    check("quick brown fox" in text, f"ocr en: line recognised, got {text!r}")
    off = r.get("cursorOffset", -1)
    check(0 <= off < len(text) and text[off] == en["char"], f"ocr en: character {en['char']!r} at cursor, got {text!r}@{off}")
    rect = r.get("lineRect", [0, 0, 0, 0])
    check(rect[1] <= en["y"] <= rect[1] + rect[3], f"ocr en: lineRect holds the point, got {rect}")

    r = h.request({"x": ja["x"], "y": ja["y"], "ocrOnly": True})
    text = r.get("text", "")
    check(r.get("source") == "ocr" and similar(text, ja["line"]) >= 0.8, f"ocr ja: line recognised, got {r}")
    check(" " not in text.strip(), f"ocr ja: no spaces between Japanese characters, got {text!r}")

    # Nothing under the point: both notes, the accessibility one first.
    r = h.request({"x": 40, "y": 40})
    check(r.get("ok") is False and r.get("reason") == "noText", f"blank: failure, got {r}")
    err = r.get("error", "")
    check(err.startswith("ax: ") and err.endswith(" | ocr: no text near cursor"), f"blank: notes, got {err!r}")
    check(list(r.keys()) == ["ok", "error", "reason"], f"blank: keys {list(r.keys())}")

    # Bad input gets its reply; a blank line gets none; the array form works.
    bad = ['{"x":1', '{"x":1,"x":2,"y":3}', '{"x":3000000000,"y":1}', '{"x":1.5,"y":1}',
           '{"x":1,"y":2,"ocrOnly":null}', '[1]', '[1,2,null,false,5]', '"x"', '{"x":1,"y":2} 7',
           '{"x":' + '9' * 400 + ',"y":1}', '[' * 5000]
    for line in bad:
        raw = h.ask(line)
        r = json.loads(raw) if raw else {}
        check(r.get("ok") is False and r.get("error", "").startswith("bad request: ") and "reason" not in r,
              f"bad request {line[:40]!r}: got {raw!r}")
    h.proc.stdin.write(b"   \r\n\n")
    r = h.request([en["x"], en["y"]])
    check(r.get("source") == "accessibility" and r.get("cursorOffset") == char_window(en["document"], en["docIndex"])[1],
          f"array request after blank lines: got {r}")

    # Screenshot files never stay behind.
    left = [f for f in os.listdir(os.environ["XDG_RUNTIME_DIR"]) if f.startswith("kivomar-ocr-")]
    check(not left, f"screenshot files removed, found {left}")

    code, err = h.close()
    check(code == 0, f"exit status 0 when input closes, got {code}")
    check(err.strip() == "", f"nothing on standard error, got {err!r}")

    # A line that is not UTF-8 is a bad request like any other: answered, and the helper reads on.
    h = Helper()
    h.proc.stdin.write(b'{"x":1,"y":\xff}\n')
    h.proc.stdin.flush()
    raw = read_line(h.proc.stdout, PATIENCE)
    r = json.loads(raw) if raw else {}
    check(r == {"ok": False, "error": "bad request: the line is not UTF-8 text"}, f"reply to a line that is not UTF-8: got {raw!r}")
    r = h.request([en["x"], en["y"]])
    check(r.get("source") == "accessibility", f"a request after the line that is not UTF-8: got {r}")
    code, _ = h.close()
    check(code == 0, f"exit status 0 after invalid UTF-8, got {code}")

    # A closed standard output ends the helper at the next reply.
    h = Helper()
    h.proc.stdout.close()
    h.proc.stdin.write(b"[1]\n")
    h.proc.stdin.flush()
    try:
        code = h.proc.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        h.proc.kill()
        code = None
    check(code == 0, f"exit status 0 after a closed output, got {code}")


if __name__ == "__main__":
    sys.exit(main())
