#!/usr/bin/env python3
"""Checks text recognition of the real kivomar-capture on hard strips shown on a private X display.

Started like e2e_driver.py with the helper and capture_ocr_window. For each strip it asks for
recognition at the target point and checks the word and character under the cursor and that the
line rectangle is the target line's, in screen pixels. Exits 1 with the failed checks listed.
"""
import sys

from e2e_driver import Helper, check, run_with_window
import e2e_driver


def check_strips(targets):
    h = Helper()
    for t in targets:
        r = h.request({"x": t["x"], "y": t["y"], "ocrOnly": True})
        name = t["name"]
        check(r.get("ok") is True and r.get("source") == "ocr", f"{name}: recognised, got {r}")
        text, off = r.get("text", ""), r.get("cursorOffset", -1)
        start = off - t["wordOffset"]
        check(start >= 0 and text[start:start + len(t["word"])] == t["word"],
              f"{name}: {t['word']!r} with the cursor on its character {t['wordOffset']}, got {text!r}@{off}")
        rect = r.get("lineRect", [0, 0, 0, 0])
        middle = rect[1] + rect[3] / 2
        check(t["lineTop"] <= middle <= t["lineBottom"] and rect[0] <= t["x"] <= rect[0] + rect[2],
              f"{name}: lineRect on the target line ({t['lineTop']}..{t['lineBottom']}), got {rect}")
    code, err = h.close()
    check(code == 0 and err.strip() == "", f"clean exit, got {code} {err!r}")


def main():
    e2e_driver.capture_bin, window_bin = sys.argv[1], sys.argv[2]
    return run_with_window(window_bin, "strip window", "capture ocr e2e", check_strips)


if __name__ == "__main__":
    sys.exit(main())
