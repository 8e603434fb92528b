#!/usr/bin/env python3
"""history.db has one writer: the history module (engine/src/history). Prints every place in the
program's sources elsewhere that could write it and exits with 1 when there is one.

    history_writers.py <source root>

Two checks, over every C and C++ source outside tests, test support, benchmarks and fuzz targets
(which make their fixtures as another program would):

- Who opens the file. Outside the history module, a path naming history.db may only go to
  `History::open` (directly, or through a local variable that is otherwise only tested for
  existence); the one exception is the AI server's query tool, whose own connection must be opened
  read-only. A raw open of any database (sqlite3_open*, Database::open) is allowed only in the few
  files listed in RAW_OPENS, each with the database it opens, so the path of history.db cannot reach
  one through a helper either.
- What the SQL says. Every string literal, after C++ joins adjacent literals (a statement split over
  lines is read whole) and after its escapes are read, is searched for a statement that changes a
  table or index of history.db, the way SQLite reads it: keywords and names in any letter case, a
  schema before the name (main.history, an attached database), a quoted name ("history", `history`,
  [history]). A statement whose table is put in at run time (a fmt::format placeholder, or a literal
  that ends where the table name should come and is continued with +) cannot be checked, and is
  reported too: write the name out, or move the statement into the history module.
"""
import os
import pathlib
import re
import sys

OWNER = pathlib.PurePosixPath("engine/src/history")
# The AI server's query tool: its connection to history.db is read-only.
QUERY_TOOL = pathlib.PurePosixPath("mcp/src/query.cpp")
# Files outside the history module that open databases themselves, and what they open.
RAW_OPENS = {
    pathlib.PurePosixPath("common/src/sqlite.cpp"): "the SQLite wrapper itself (Database::open)",
    pathlib.PurePosixPath("engine/src/db/database.cpp"): "kivomar.db, the dictionary store",
    pathlib.PurePosixPath("engine/src/engine.cpp"): "jlpt.db, the bundled JLPT levels",
    pathlib.PurePosixPath("engine/src/graph/idea_graph.cpp"): "idea.db, the bundled word graph",
    QUERY_TOOL: "history.db, read-only",
}
TABLES = {"history", "review_log", "card", "mcp_log", "folders", "folder_words", "sync_state"}
INDEX = re.compile(r"idx_(?:history|review|card|folders|folder_words)\w*")
NOT_THE_PROGRAM = {"tests", "testing", "bench", "fuzz", "build"}
SUFFIXES = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl", ".ipp"}

# ---- reading C++ sources: comments out, literals read and joined ----

LITERAL_START = re.compile(r'(?:u8|[uUL])?(R?)"')
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def decode(body: str) -> str:
    """The text of an ordinary literal's body (between its quotes)."""
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 == len(body):
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)) if m else "x")
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in "uU":
            n = 4 if e == "u" else 8
            digits = body[i + 2:i + 2 + n]
            out.append(chr(int(digits, 16)) if re.fullmatch(r"[0-9a-fA-F]+", digits or "-") else e)
            i += 2 + n
        elif e in "01234567" and re.match(r"[0-7]{1,3}", body[i + 1:]):
            digits = re.match(r"[0-7]{1,3}", body[i + 1:]).group(0)
            out.append(chr(int(digits, 8)))
            i += 1 + len(digits)
        else:
            out.append(ESCAPES.get(e, e))
            i += 2
    return "".join(out)


def pieces(text: str):
    """The source as ("code", text, line) and ("str", value, line) pieces, comments removed."""
    out, code, i, line = [], [], 0, 1
    code_line = 1

    def flush():
        nonlocal code
        if code:
            out.append(("code", "".join(code), code_line))
            code = []

    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            line += text.count("\n", i, end)
            code.append(" ")
            i = end
            continue
        c = text[i]
        if c == "'":
            # A character literal (or a digit separator, which is harmless to skip the same way).
            m = re.match(r"'(?:\\.|[^'\\\n])*'", text[i:])
            step = len(m.group(0)) if m else 1
            code.append(text[i:i + step])
            i += step
            continue
        m = LITERAL_START.match(text, i) if c in 'uULR"' else None
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            flush()
            start_line = line
            if m.group(1):  # raw string R"delim( ... )delim"
                open_paren = text.find("(", m.end())
                delim = text[m.end():open_paren]
                close = text.find(")" + delim + '"', open_paren)
                close = len(text) if close < 0 else close
                value = text[open_paren + 1:close]
                end = close + len(delim) + 2
            else:
                j = m.end()
                while j < len(text) and text[j] != '"' and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                value = decode(text[m.end():j])
                end = j + 1
            line += text.count("\n", i, end)
            out.append(("str", value, start_line))
            i = end
            code_line = line
            continue
        if not code:
            code_line = line
        code.append(c)
        if c == "\n":
            line += 1
        i += 1
    flush()
    return out


def joined_literals(parts):
    """Adjacent literals joined as C++ joins them: (value, line, first piece, piece after them)."""
    i = 0
    while i < len(parts):
        kind, value, line = parts[i]
        if kind != "str":
            i += 1
            continue
        j, last = i + 1, i + 1
        while j < len(parts) and (parts[j][0] == "str" or not parts[j][1].strip()):
            if parts[j][0] == "str":
                value += parts[j][1]
                last = j + 1
            j += 1
        yield value, line, i, last
        i = last


# ---- the SQL in the literals ----

NAME = r'(?:"(?:[^"]|"")+"|`[^`]+`|\[[^\]]+\]|\'(?:[^\']|\'\')+\'|[A-Za-z_][A-Za-z0-9_$]*)'
RUNTIME = r"\{[^{}]*\}"
# A target: an optional schema, then the name; either may be a placeholder filled in at run time.
TARGET = rf"(?:(?:{NAME}|{RUNTIME})\s*\.\s*)?({NAME}|{RUNTIME}|$)"
IF_EXISTS = r"(?:IF\s+EXISTS\s+)?"
IF_NOT_EXISTS = r"(?:IF\s+NOT\s+EXISTS\s+)?"
WRITES = [
    ("INSERT INTO", rf"\bINSERT\s+(?:OR\s+\w+\s+)?INTO\s+{TARGET}"),
    ("REPLACE INTO", rf"\bREPLACE\s+INTO\s+{TARGET}"),
    ("DELETE FROM", rf"\bDELETE\s+FROM\s+{TARGET}"),
    ("UPDATE", rf"\bUPDATE\s+(?:OR\s+\w+\s+)?{TARGET}(?=\s*$|\s+(?:AS\s+)?(?:{NAME}\s+)?(?:SET|INDEXED|NOT)\b)"),
    ("ALTER TABLE", rf"\bALTER\s+TABLE\s+{TARGET}"),
    ("DROP", rf"\bDROP\s+(?:TABLE|INDEX|VIEW|TRIGGER)\s+{IF_EXISTS}{TARGET}"),
    ("CREATE TABLE", rf"\bCREATE\s+(?:TEMP\w*\s+)?TABLE\s+{IF_NOT_EXISTS}{TARGET}"),
    ("CREATE INDEX", rf"\bCREATE\s+(?:UNIQUE\s+)?INDEX\s+{IF_NOT_EXISTS}(?:{NAME}\s*\.\s*)?{NAME}\s+ON\s+{TARGET}"),
    ("CREATE TRIGGER", rf"\bCREATE\s+(?:TEMP\w*\s+)?TRIGGER\b[^;]*?\bON\s+{TARGET}"),
]
WRITES = [(verb, re.compile(pattern, re.IGNORECASE)) for verb, pattern in WRITES]


def unquote(name: str) -> str:
    if len(name) >= 2 and (name[0], name[-1]) in {('"', '"'), ("`", "`"), ("[", "]"), ("'", "'")}:
        name = name[1:-1]
    return name.lower()


def sql_writes(value: str, continued: bool):
    """(verb, what) of each statement in one literal that writes history.db or cannot be told."""
    for verb, pattern in WRITES:
        for m in pattern.finditer(value):
            target = m.group(1)
            if target == "":
                # The literal ends where the name should come: a name put in by the code after it.
                # Only a literal that is continued (+) or a two-word verb reads as SQL there.
                if continued or verb not in ("UPDATE", "DROP", "CREATE TRIGGER"):
                    yield verb, "a table put in at run time"
            elif re.fullmatch(RUNTIME, target):
                yield verb, "a table put in at run time"
            elif unquote(target) in TABLES or INDEX.fullmatch(unquote(target)):
                yield verb, f"{unquote(target)} of history.db"


# ---- who opens history.db ----

# The file named as a path (alone, at the end of a folder, in a URI or an SQL literal); prose that
# names it between words is not a path.
PATH_MENTION = re.compile(r"(?:^|[/'\"=:])history\.db(?:$|[?'\"])")
RAW_OPEN = re.compile(r"\bsqlite3_open(?:_v2|16)?\s*\(|\bDatabase\s*::\s*open\s*\(")
HISTORY_OPEN = re.compile(r"\bHistory\s*::\s*open\s*\(")
EXISTENCE_TEST = re.compile(r"\b(?:l?stat|exists|status|symlink_status|is_regular_file)\s*\(")
DECLARATION = re.compile(r"(?:^|[\s(])([A-Za-z_]\w*)\s*=(?!=)")


def statements(parts):
    """The code as statements (split at ; { }), each with its first line and brace depth, and the
    joined literals, which stand in the statements' text as @N@ (N their index)."""
    chunks, literals, i = [], [], 0
    for value, line, first, after in joined_literals(parts):
        chunks += [(text, at) for _, text, at in parts[i:first]]
        chunks.append((f"@{len(literals)}@", line))
        literals.append(value)
        i = after
    chunks += [(text, at) for _, text, at in parts[i:]]
    out, current, depth, start_line = [], [], 0, None
    for chunk, line in chunks:
        for k, c in enumerate(chunk):
            if start_line is None and not c.isspace():
                start_line = line + chunk.count("\n", 0, k)
            if c in ";{}":
                out.append(("".join(current), start_line or line, depth))
                current, start_line = [], None
                depth += {"{": 1, "}": -1}.get(c, 0)
            else:
                current.append(c)
    if "".join(current).strip():
        out.append(("".join(current), start_line or 1, depth))
    return out, literals


def open_problems(relative, parts):
    stmts, literals = statements(parts)
    query_tool = relative == QUERY_TOOL

    def read_only_open(s):
        return (query_tool and re.search(r"\bsqlite3_open_v2\s*\(", s) and "SQLITE_OPEN_READONLY" in s
                and "SQLITE_OPEN_READWRITE" not in s and "SQLITE_OPEN_CREATE" not in s)

    for k, (s, line, depth) in enumerate(stmts):
        if RAW_OPEN.search(s) and relative not in RAW_OPENS:
            yield line, "opens a database itself; outside the history module only the files in RAW_OPENS may"
        if RAW_OPEN.search(s) and query_tool and not read_only_open(s):
            yield line, "the query tool opens a database other than read-only"
        mentions = [int(n) for n in re.findall(r"@(\d+)@", s) if PATH_MENTION.search(literals[int(n)])]
        if not mentions:
            continue
        if HISTORY_OPEN.search(s):
            continue
        # A local variable holding the path: every later use in its scope must be History::open, a
        # test that the file exists, or the query tool's read-only open.
        declared = DECLARATION.search(s.split(f"@{mentions[0]}@")[0])
        if not declared or "return" in s.split():
            yield line, "names history.db outside History::open"
            continue
        name = declared.group(1)
        opened = False
        for later, later_line, later_depth in stmts[k + 1:]:
            if later_depth < depth:
                break
            if not re.search(rf"\b{re.escape(name)}\b", later):
                continue
            if HISTORY_OPEN.search(later) or read_only_open(later):
                opened = True
            elif not EXISTENCE_TEST.search(later):
                yield later_line, f"uses the path of history.db ({name}) for something other than History::open"
        if not opened:
            yield line, f"names history.db ({name}) and never gives it to History::open"


# ---- the tree ----


def sources(root: pathlib.Path):
    """The program's sources outside the history module, as (path, path relative to root)."""
    for folder, subfolders, files in os.walk(root):
        relative_folder = pathlib.PurePosixPath(pathlib.Path(folder).relative_to(root).as_posix())
        subfolders[:] = sorted(
            d for d in subfolders
            if d not in NOT_THE_PROGRAM and not d.startswith(".")
            and not (relative_folder == pathlib.PurePosixPath(".") and d.startswith("build"))
            and not (relative_folder / d).is_relative_to(OWNER))
        for name in sorted(files):
            if pathlib.PurePosixPath(name).suffix in SUFFIXES:
                yield pathlib.Path(folder) / name, relative_folder / name


def problems(root: pathlib.Path):
    for path, relative in sources(root):
        parts = pieces(path.read_text(encoding="utf-8", errors="replace"))
        for value, line, _, after in joined_literals(parts):
            continued = after < len(parts) and parts[after][1].lstrip().startswith("+")
            for verb, what in sql_writes(value, continued):
                yield f"{relative}:{line}: {verb} on {what}, outside {OWNER}/"
        for line, what in open_problems(relative, parts):
            yield f"{relative}:{line}: {what}"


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
