#!/usr/bin/env python3
"""Fails on an include in engine/core that runs up its layers, or across two of the same rank,
and on the same in engine/cursor's rooms.

Every engine/core file belongs to one layer (its subfolder; the loose files by name); a file
may include only files of its own layer and of lower ranks. engine/cursor is built the same
way: the face and what both implementations share (loose files), the maintenance classes, and
the local and remote implementations side by side; there a member defined in a room's source
must also sit in a file named after its class. The face grants no friendship: the rooms work on
the state records and steps it hands them. Tests and test support are not checked.
Usage: check-layers.py [ROOT] [--graph]  (--graph prints the arrows between layers)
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

CURSOR = "engine/cursor"
CURSOR_RANKS = {
    "face": 0,         # the cursor, its state records, keys, trees, filters, the wire and the request server
    "maintenance": 1,  # operations on a table as a whole, run by the local implementation
    "local": 2,        # on the table's own files
    "remote": 2,       # through a server
}
CURSOR_INCLUDE = re.compile(r'^\s*#\s*include\s*"(engine/cursor/[^"]+)"', re.M)
DEFINITION = re.compile(r'^[A-Za-z_][\w:<>,\s*&~]*?\bT(\w+)::~?\w+\s*\(', re.M)
FACE = "DataCursor.h"
FRIEND = re.compile(r'^\s*friend\b', re.M)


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


def cursor_room(rel):
    head, _, tail = rel.partition("/")
    return head if tail else "face"


def cursor_faults(root):
    """Includes between engine/cursor's rooms that run up or across, and members outside their files."""
    base = os.path.join(root, CURSOR)
    faults = []
    for folder, dirs, files in os.walk(base):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, base).replace(os.sep, "/")
            room = cursor_room(rel)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            if rel == FACE:
                for m in FRIEND.finditer(text):
                    line = text.count("\n", 0, m.start()) + 1
                    faults.append(f"{CURSOR}/{rel}:{line}: the face grants friendship; hand the state over instead")
            if room not in CURSOR_RANKS:
                faults.append(f"{CURSOR}/{rel}: room '{room}' unknown")
                continue
            for m in CURSOR_INCLUDE.finditer(text):
                target = cursor_room(m.group(1)[len(CURSOR) + 1:])
                if target == room or target in SKIP_DIRS:
                    continue
                if CURSOR_RANKS.get(target, 99) >= CURSOR_RANKS[room]:
                    line = text.count("\n", 0, m.start()) + 1
                    faults.append(f"{CURSOR}/{rel}:{line}: {room} includes {target} ({m.group(1)}), which is not below it")
            if room != "face" and name.endswith(".cpp"):
                for cls in sorted(set(DEFINITION.findall(text))):
                    if not name.startswith(cls):
                        faults.append(f"{CURSOR}/{rel}: defines members of T{cls} outside the files named after it")
    return faults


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
    faults += cursor_faults(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
