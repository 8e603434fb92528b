#!/usr/bin/env python3
"""The front end's folders are layers: a file may include headers of its own folder and of folders
on lower layers, never of its own layer's other folders or of a higher one. Prints every include
that breaks this and exits with 1 when there is one.

    include_layers.py <kivomar folder>

Only includes of front-end folders ("area/Header.h") are checked. Test files (under an area's
tests/) may also include testing/, the tests' shared fakes.
"""
import pathlib
import re
import sys

# Lowest first. Folders on one layer know nothing of each other.
LAYERS = [
    ["bridge"],                  # the engine-call wrapper and the event dispatcher
    ["toolkit"],                 # themes, fonts, themed controls, zoom, window placement
    ["entry"],                   # cells and the entry renderer
    ["services"],                # hot keys, key recorder, key texts and keycaps, speech
    ["popup", "words"],          # the windows
    ["settings", "onboarding"],  # the windows that change settings and keys
    ["shell"],                   # the command-line modes
    ["app"],                     # launch, tray and menus, the windows joined up
]
TESTING = "testing"
RANK = {area: rank for rank, areas in enumerate(LAYERS) for area in areas}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)


def problems(root: pathlib.Path):
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        parts = path.relative_to(root).parts
        area = parts[0] if len(parts) > 1 else None
        if area is None or area not in RANK:
            continue  # main.cpp is above every layer; testing/ and tests/ are test support
        is_test = "tests" in parts
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target == area or (target == TESTING and is_test):
                continue
            if target == TESTING or (target in RANK and RANK[target] >= RANK[area]):
                yield f"{path.relative_to(root)}: includes {target}/, which is not below {area}/"


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: include_layers.py <kivomar folder>", file=sys.stderr)
        return 2
    found = list(problems(pathlib.Path(sys.argv[1])))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
