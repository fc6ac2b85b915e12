#!/usr/bin/env python3
"""Fails on an include in engine/core that runs up its layers, or across two of the same rank.

Every engine/core file belongs to one layer (its subfolder; the loose files by name); a file
may include only files of its own layer and of lower ranks. Tests and test support are not
checked. Usage: check-layers.py [ROOT] [--graph]  (--graph prints the arrows between layers)
"""
import collections
import os
import re
import sys

CORE = "engine/core"
SKIP_DIRS = {"tests", "testsupport"}

# Rank of each layer, lowest first; layers of one rank must not include each other.
RANKS = {
    "errors": 0,   # error codes, messages, format settings, field descriptors, parameter blocks
    "codec": 1,
    "text": 1,
    "sys": 2,
    "engine": 3,   # the engine object, its hooks and custom functions
    "file": 4,
    "storage": 5,  # table formats, tables, directories, what a session is to them and its exchange
    "net": 6,      # transport, the session with its remote link and its open databases
}
LOOSE_ERRORS = {"EngineError.h", "EngineErrorCodes.h", "EngineMessages.h", "EngineMessages.cpp",
                "EngineFormatSettings.h", "EngineFormatSettings.cpp", "FieldDescriptor.h",
                "FieldDescriptor.cpp", "ParamBlock.h", "SessionOptions.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"(engine/core/[^"]+)"', re.M)


def layer_of(rel):
    """The layer of a path relative to engine/core."""
    head, _, tail = rel.partition("/")
    if tail:
        return head
    return "errors" if rel in LOOSE_ERRORS else "engine"


def edges(root):
    base = os.path.join(root, CORE)
    for folder, dirs, files in os.walk(base):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, base).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                target = m.group(1)[len(CORE) + 1:]
                yield rel, text.count("\n", 0, m.start()) + 1, target


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    arrows = collections.Counter()
    for rel, line, target in edges(root):
        a, b = layer_of(rel), layer_of(target)
        if a not in RANKS or b not in RANKS:
            faults.append(f"{CORE}/{rel}:{line}: layer of '{a if a not in RANKS else b}' unknown")
            continue
        if a == b:
            continue
        arrows[(a, b)] += 1
        if RANKS[b] >= RANKS[a]:
            faults.append(f"{CORE}/{rel}:{line}: {a} includes {b} ({target}), which is not below it")
    if "--graph" in sys.argv:
        for (a, b), n in sorted(arrows.items(), key=lambda e: (RANKS[e[0][0]], e[0])):
            print(f"{a} -> {b}: {n}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
