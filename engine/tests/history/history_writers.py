#!/usr/bin/env python3
"""history.db has one writer: the history module (engine/src/history). Prints every statement in
the program's sources elsewhere that changes one of its tables and exits with 1 when there is one.

    history_writers.py <source root>

The program's sources are every .h and .cpp outside tests, test support, benchmarks and fuzz
targets, which make their fixtures as another program would.
"""
import pathlib
import re
import sys

OWNER = pathlib.PurePosixPath("engine/src/history")
TABLES = ["history", "review_log", "card", "mcp_log", "folders", "folder_words", "sync_state"]
NOT_THE_PROGRAM = {"tests", "testing", "bench", "fuzz", "build"}
WRITE = re.compile(
    r"\b(?:INSERT(?:\s+OR\s+[A-Z]+)?\s+INTO|REPLACE\s+INTO|UPDATE(?:\s+OR\s+[A-Z]+)?|DELETE\s+FROM|ALTER\s+TABLE|"
    r"DROP\s+(?:TABLE|INDEX)(?:\s+IF\s+EXISTS)?|CREATE\s+(?:UNIQUE\s+)?(?:TABLE|INDEX)(?:\s+IF\s+NOT\s+EXISTS)?)"
    r"\s+(" + "|".join(TABLES) + r")\b")


def problems(root: pathlib.Path):
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        if NOT_THE_PROGRAM.intersection(relative.parts) or relative.parts[0].startswith("build"):
            continue
        if relative.is_relative_to(OWNER):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in WRITE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            yield f"{relative}:{line}: writes table {match.group(1)} of history.db outside {OWNER}/"


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: history_writers.py <source root>", file=sys.stderr)
        return 2
    found = list(problems(pathlib.Path(sys.argv[1])))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
