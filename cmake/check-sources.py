#!/usr/bin/env python3
"""Fails on production code that loses a failure in silence or checks with a raw assert.

An empty catch body must carry a comment saying why the failure is dropped (a body that
reports it through ReportUnthrowable or rethrows is not empty). A catch of everything that
turns the failure into a value must rethrow, report or hand it on, or say why in a comment.
Checks use ZDB_ASSERT. A declaration takes at most three bool parameters: more go into an options
record, so that each is named at the call (an exception below must say why it stays). A function of
the engine runs to at most 80 lines: a longer one is split into named steps (an exception below
must say why it stays). A reader/writer lock is a TSharedMutex: on Windows the standard one lets a
writer in beside readers. Tests and test support are not checked. Usage: check-sources.py [ROOT]
"""
import os
import re
import sys

SKIP_DIRS = {"build", "tests", "testsupport", ".git"}
RAW_ASSERT = re.compile(r"(?<![\w.])assert\s*\(|#\s*include\s*<(cassert|assert\.h)>")
CATCH = re.compile(r"\bcatch\s*\(")
STD_SHARED_MUTEX = re.compile(r"\bstd::shared_(timed_)?mutex\b")
# The one file that may name the standard lock: the lock that stands in for it.
SHARED_MUTEX_HOME = "platform/rtl/SharedMutex.h"
CATCH_ALL = re.compile(r"\(\s*\.\.\.\s*\)")
# What a body does with the failure when it neither drops it in silence nor rethrows it.
# A parameter that is a plain flag: "bool", "const bool", named or not, with or without a default.
BOOL_PARAM = re.compile(r"(const\s+)?bool(\s+\w+)?(\s*=.*)?", re.S)
MAX_BOOL_PARAMS = 3
# Declarations allowed more flags, as ("folder/File.h", "Name") pairs, each with a comment saying why.
BOOL_RUN_EXCEPTIONS = set()
MAX_FUNCTION_LINES = 80
LONG_FUNCTION_ROOT = "engine/"
# Functions of the engine allowed more lines, as ("folder/File.cpp", "Class::Name") pairs, each with a
# comment saying why.
LONG_FUNCTION_EXCEPTIONS = set()
# A body's opening line: a signature ending in "{" at the file's or a class's indent, or "{" alone
# under a signature.
BODY_OPENING = re.compile(r"^( {0,2})\S.*\)\s*(const)?\s*(noexcept)?\s*(override|final)?\s*(->.*)?\{\s*$")
BRACE_ALONE = re.compile(r"^( {0,2})\{\s*$")
NOT_A_FUNCTION = re.compile(r"^\s*(if|for|while|switch|else|do|namespace|struct|class|enum|catch)\b")
FUNCTION_NAME = re.compile(r"([\w:~]+)\s*\(")
HANDS_ON = re.compile(
    r"\bthrow\b|\bRaise\w*|Report\w*|HandleException|HandleDestroyError|current_exception|OnException|"
    r"\bLog\w*|stderr")


def scan(text):
    """Yields (kind, start, end) spans: 'code' characters, comments, and literals."""
    i, n = 0, len(text)
    start = 0
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            yield "code", start, i
            yield "comment", i, j
            i = start = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            yield "code", start, i
            yield "comment", i, j
            i = start = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            delim = text[i + 2:text.find("(", i)]
            j = text.find(")" + delim + '"', i)
            j = n if j < 0 else j + len(delim) + 2
            yield "code", start, i
            yield "literal", i, j
            i = start = j
        elif c in "\"'":
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            yield "code", start, i
            yield "literal", i, j + 1
            i = start = j + 1
        else:
            i += 1
    yield "code", start, n


def check(path, text):
    spans = list(scan(text))
    # The code alone, with comments and literals blanked to keep offsets.
    code = list(text)
    comment_at = [False] * (len(text) + 1)
    for kind, a, b in spans:
        if kind != "code":
            for k in range(a, min(b, len(text))):
                if code[k] != "\n":
                    code[k] = " "
        if kind == "comment":
            for k in range(a, min(b, len(text))):
                comment_at[k] = True
    code = "".join(code)
    line_of = lambda pos: text.count("\n", 0, pos) + 1
    faults = []
    for m in RAW_ASSERT.finditer(code):
        faults.append(f"{path}:{line_of(m.start())}: raw assert (use ZDB_ASSERT)")
    if not path.replace(os.sep, "/").endswith(SHARED_MUTEX_HOME):
        for m in STD_SHARED_MUTEX.finditer(code):
            faults.append(f"{path}:{line_of(m.start())}: std::shared_mutex (use TSharedMutex)")
    for m in CATCH.finditer(code):
        depth, k = 1, m.end()
        while k < len(code) and depth:
            depth += {"(": 1, ")": -1}.get(code[k], 0)
            k += 1
        while k < len(code) and code[k].isspace():
            k += 1
        if k >= len(code) or code[k] != "{":
            continue
        open_at, depth, k = k, 1, k + 1
        while k < len(code) and depth:
            depth += {"{": 1, "}": -1}.get(code[k], 0)
            k += 1
        close_at = k - 1
        body = code[open_at + 1:close_at]
        catches_all = CATCH_ALL.fullmatch(code[m.end() - 1:open_at].strip()) is not None
        if body.strip() and (not catches_all or HANDS_ON.search(body)):
            continue
        # A comment inside the body, or after it on its closing line, says why.
        line_end = text.find("\n", close_at)
        line_end = len(text) if line_end < 0 else line_end
        if any(comment_at[open_at:line_end]):
            continue
        if body.strip():
            faults.append(f"{path}:{line_of(m.start())}: catch (...) turns a failure into a value without a report or a comment saying why")
        else:
            faults.append(f"{path}:{line_of(m.start())}: empty catch without ReportUnthrowable or a comment saying why")
    faults += check_bool_runs(path, code, line_of)
    if path.replace(os.sep, "/").startswith(LONG_FUNCTION_ROOT):
        faults += check_function_lengths(path, code)
    return faults


def check_function_lengths(path, code):
    faults = []
    lines = code.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        alone = BRACE_ALONE.match(line) and i > 0 and ")" in lines[i - 1]
        opening = BODY_OPENING.match(line) or alone
        if not opening or NOT_A_FUNCTION.match(line):
            i += 1
            continue
        indent = len(line) - len(line.lstrip())
        end = i + 1
        while end < len(lines) and not re.match(" " * indent + "}", lines[end]):
            end += 1
        body = end - i - 1
        signature = lines[i - 1] if alone else line
        found = FUNCTION_NAME.search(signature)
        name = found.group(1) if found else signature.strip()
        if body > MAX_FUNCTION_LINES and (path.replace(os.sep, "/"), name) not in LONG_FUNCTION_EXCEPTIONS:
            faults.append(f"{path}:{i + 1}: {name} runs to {body} lines (at most {MAX_FUNCTION_LINES}: split it into named steps)")
        i = end + 1
    return faults


def top_level_params(inner):
    parts, depth, cur = [], 0, []
    for ch in inner:
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append("".join(cur))
    return [p.strip() for p in parts]


def check_bool_runs(path, code, line_of):
    faults = []
    for m in re.finditer(r"([\w:~]+)\s*\(", code):
        depth, k = 1, m.end()
        while k < len(code) and depth:
            depth += {"(": 1, ")": -1}.get(code[k], 0)
            k += 1
        flags = sum(1 for p in top_level_params(code[m.end():k - 1]) if BOOL_PARAM.fullmatch(p))
        if flags <= MAX_BOOL_PARAMS:
            continue
        name = m.group(1).split("::")[-1]
        if (path.replace(os.sep, "/"), name) in BOOL_RUN_EXCEPTIONS:
            continue
        faults.append(f"{path}:{line_of(m.start())}: {name} takes {flags} bool parameters (use an options record)")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    faults += check(os.path.relpath(path, root), f.read())
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
