#!/usr/bin/env python3
"""Measures request-to-reply latency of kivomar-capture over the Qt test window."""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_driver import read_line, window_env  # noqa: E402

REQUESTS = 20


def main():
    capture_bin, window_bin = sys.argv[1], sys.argv[2]
    window = subprocess.Popen([window_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=window_env())
    helper = None
    try:
        targets = {t["name"]: t for t in json.loads(read_line(window.stdout, 30))["targets"]}
        started = time.monotonic()
        helper = subprocess.Popen([capture_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)

        def ask(req):
            t0 = time.monotonic()
            helper.stdin.write((json.dumps(req) + "\n").encode())
            helper.stdin.flush()
            reply = json.loads(read_line(helper.stdout, 30))
            return (time.monotonic() - t0) * 1000, reply

        # Wait until the window's tree is on the bus; the first answer includes the start-up.
        for _ in range(40):
            ms, reply = ask({"x": targets["ja"]["x"], "y": targets["ja"]["y"], "ocrOnly": False})
            if reply.get("source") == "accessibility":
                break
            time.sleep(0.25)
        print(f"capture_first_reply_ms: {(time.monotonic() - started) * 1000:.1f}")

        for name, ocr in (("accessibility", False), ("ocr", True)):
            times = []
            for i in range(REQUESTS):
                t = targets["ja" if i % 2 == 0 else "en"]
                ms, reply = ask({"x": t["x"], "y": t["y"], "ocrOnly": ocr})
                if not reply.get("ok"):
                    print(f"capture_bench: {name} request failed: {reply}", file=sys.stderr)
                    return 1
                times.append(ms)
            print(f"capture_{name}_median_ms: {statistics.median(times):.1f}")
            print(f"capture_{name}_max_ms: {max(times):.1f}")
    finally:
        if helper:
            helper.stdin.close()
            helper.wait(10)
        window.stdin.close()
        window.wait(10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
