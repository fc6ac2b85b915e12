#!/usr/bin/env python3
"""Fails when an include in a UI folder built in rooms reaches from a lower room up to a higher one.

The rooms of a folder are its subfolders (and the folder itself), in the order
of its ROOMS entry, lowest first. A file includes a header of its folder by
its bare name, found in its own room or through the include paths of the rooms
below; a path into the folder ("ui/bars/...") would go round that and fails
too, but in a folder still marked by_path, one folder whose files include
each other by path; its rooms are a plan, a list of file stems each, checked
as if they were folders, and a file in no planned room fails. Tests, test support and demos may include any room. So does an
include cycle of more than three files (a header and its source are one), but
for those a folder's tangled files still form: they may only lose files. In the
folders marked so, a method defined in a source whose name starts neither with
its class's name (without the T) nor with the name of the header that declares
the class fails as well: each class in the files named after it or after its
family's header.

  check-rooms.py [ROOT] [FOLDER...]           the check (every folder by default)
  check-rooms.py [ROOT] [FOLDER...] --report  the include graph: upward arrows
                                               and the cycles between files,
                                               whatever the rooms
"""
import os
import re
import sys

FOLDERS = {
    "ui/bars": {
        "rooms": ["base", "services", "painting", "navigation", "core", "controls", "toolbars", "painter", "buttons",
                  "hints", "menus", "itemcontrols", "design", "input", "quick", "edititems", "customize", "painters",
                  "custform", "accessibility", "appmenu", "wiring"],
        "methods": True,
    },
    "ui/editors": {
        "rooms": ["data", "base", "container", "popups", "framework", "buttons", "text", "dropdown", "checkbox", "label",
                  "wiring"],
    },
    "ui/shell": {
        "rooms": ["core", "items", "services", "views", "."],
    },
    "ui/foundation": {
        "rooms": ["base", "system", "graphics", "windows", "painters", "scrollbars", "pagecontrol"],
    },
    "platform/gui": {
        "rooms": ["base", "graphics", "core", "actions", "forms", "controls", "data"],
    },
}
SKIP_DIRS = {"tests", "testsupport", "res", "demo"}
LONGEST_CYCLE = 3
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
DECLARATION = re.compile(r'^\s*(?:class|struct)\s+([TI]\w+)\b[^;\n]*$', re.M)
DEFINITION = re.compile(r'^[A-Za-z_][\w:<>,\s*&~]*?\b([TI]\w+)::(~?\w+)\s*\(', re.M)


def sources(top, rooms):
    """Yields (room, file name) for each production source of the rooms."""
    for room in rooms:
        folder = os.path.join(top, room)
        for name in sorted(os.listdir(folder)):
            if name.endswith((".h", ".cpp")) and os.path.isfile(os.path.join(folder, name)):
                yield room, name


def read(top, room, name):
    with open(os.path.join(top, room, name), encoding="utf-8", errors="replace") as f:
        return f.read()


def misplaced_methods(top, files):
    """Method definitions outside the files of their class (see above)."""
    families = {}
    for room, name in files:
        for cls in DECLARATION.findall(read(top, room, name)):
            families.setdefault(cls, set()).add(os.path.splitext(name)[0])
    found = []
    for room, name in files:
        if not name.endswith(".cpp"):
            continue
        stem = name[:-4]
        for cls, method in DEFINITION.findall(read(top, room, name)):
            own = cls[1:]
            # TgxBar's own name is every file's prefix: only its header counts.
            if (own != "gxBar" and stem.startswith(own)) or any(stem.startswith(h) for h in families.get(cls, ())):
                continue
            if cls in families:
                found.append(f"{os.path.normpath(os.path.join(room, name))}: defines {cls}::{method}, "
                             f"a method of a class of {' '.join(sorted(families[cls]))}")
    return found


def cycles(graph):
    """The strongly connected parts of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(graph[child])))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    part.append(top)
                    if top == node:
                        break
                if len(part) > 1:
                    found.append(sorted(part))
    return found


def check(root, folder, report):
    """The problems of one folder; prints its graph when asked."""
    config = FOLDERS[folder]
    rooms = config["rooms"]
    top = os.path.join(root, folder)
    files = list(sources(top, rooms))
    room_of = {name: room for room, name in files}
    rank = {room: i for i, room in enumerate(rooms)}
    prefix = folder + "/"
    problems = []
    upward = []
    if "plan" in config:
        planned = {stem: room for room, stems in config["plan"] for stem in stems.split()}
        rank = {room: i for i, (room, _) in enumerate(config["plan"])}
        for name in room_of:
            stem = os.path.splitext(name)[0]
            if stem not in planned:
                problems.append(f"{folder}/{name}: in no planned room; add it to the plan")
                planned[stem] = config["plan"][-1][0]
            room_of[name] = planned[stem]
    # Files of a class pair (X.h, X.cpp) are one node of the graph.
    graph = {}
    for room, name in files:
        node = os.path.splitext(name)[0]
        graph.setdefault(node, set())
        for target in INCLUDE.findall(read(top, room, name)):
            where = os.path.normpath(os.path.join(folder, room, name))
            if target.startswith(prefix) and config.get("by_path") and "/" not in target[len(prefix):]:
                target = target[len(prefix):]
            elif target.startswith(prefix):
                problems.append(f"{where}: includes {target} by its path; include it by its name")
                continue
            if target not in room_of:
                continue
            other = os.path.splitext(target)[0]
            if other != node:
                graph[node].add(other)
            if rank[room_of[target]] > rank[room_of[name]]:
                shown = os.path.normpath(os.path.join(folder, room_of[target]))
                upward.append(f"{where}: includes {target} of the higher room {shown}")
    for node in graph:
        graph[node] = sorted(graph[node] & graph.keys())
    parts = cycles(graph)
    tangled = config.get("tangled", [])
    for part in parts:
        if len(part) > LONGEST_CYCLE and not any(set(part) <= t for t in tangled):
            problems.append(f"{folder}: an include cycle of {len(part)} files: {' '.join(part)}")
    if report:
        arrows = sum(len(v) for v in graph.values())
        print(f"{folder}: {len(graph)} files, {arrows} include arrows, {len(upward)} upward between rooms")
        for part in parts:
            print(f"cycle of {len(part)}: {' '.join(part)}")
        for line in upward:
            print(line)
    problems += upward
    if config.get("methods"):
        problems += [os.path.join(folder, line) for line in misplaced_methods(top, files)]
    return problems


def main(argv):
    report = "--report" in argv
    args = [a for a in argv if a != "--report"]
    folders = [a.rstrip("/") for a in args if a.rstrip("/") in FOLDERS]
    others = [a for a in args if a.rstrip("/") not in FOLDERS]
    root = others[0] if others else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = []
    for folder in folders or FOLDERS:
        problems += check(root, folder, report)
    for line in problems:
        print(f"check-rooms: {line}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
