#!/usr/bin/env python3
"""Checks text recognition of the real kivomar-capture on hard strips shown on a private X display,
and that it reads only the window under the point.

Started like e2e_driver.py with the helper, capture_ocr_window and capture_pair_window. For each
strip it asks for recognition at the target point and checks the word and character under the
cursor and that the line rectangle is the target line's, in screen pixels. Over two windows side
by side whose lines share a baseline it checks that the line read is the one of the window under
the point alone. Exits 1 with the failed checks listed.
"""
import sys

from e2e_driver import Helper, check, report, similar, with_window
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


def check_pair(targets):
    t = targets[0]
    h = Helper()
    r = h.request({"x": t["x"], "y": t["y"], "ocrOnly": True})
    text, off = r.get("text", ""), r.get("cursorOffset", -1)
    check(r.get("ok") is True and r.get("source") == "ocr" and similar(text, t["line"]) >= 0.8,
          f"window pair: the line of the window under the point, got {r}")
    only_beside = set(t["neighbour"]) - set(t["line"])
    check(not any(c in text for c in only_beside) and len(text) <= len(t["line"]) + 1,
          f"window pair: nothing of the window beside it ({t['neighbour']}), got {text!r}")
    check(0 <= off < len(text) and text[off] == t["char"], f"window pair: {t['char']!r} at the cursor, got {text!r}@{off}")
    rect = r.get("lineRect", [0, 0, 0, 0])
    check(rect[0] >= t["windowLeft"], f"window pair: lineRect inside the window under the point, got {rect}")
    code, err = h.close()
    check(code == 0 and err.strip() == "", f"clean exit, got {code} {err!r}")


def main():
    e2e_driver.capture_bin, window_bin, pair_bin = sys.argv[1], sys.argv[2], sys.argv[3]
    with_window(window_bin, "strip window", check_strips)
    with_window(pair_bin, "window pair", check_pair)
    return report("capture ocr e2e")


if __name__ == "__main__":
    sys.exit(main())
