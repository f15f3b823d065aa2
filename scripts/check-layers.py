#!/usr/bin/env python3
"""Checks the include lines of the source folders against the layer order of the repository.

The layers, lowest first:
    engine <- platform <- common <- core, records, query, printing <- app
wizards/ (the library Wandler) may include engine, platform and common only; wordproc/ (the
word-processor program) platform only; resources/ (its build tools) engine, platform and common.
Nothing may include wizards/, wordproc/ or app/. A folder with subfolders (records/) counts each
subfolder as a wing of its own and the folder itself as the place of what the wings share, which
lies below every wing.

Fails (exit 1) on an include from a lower folder into a higher one, and on a cycle between
folders or wings, or between the units (a .h/.cpp pair) of one folder of records/. tests/ and bench/ stand on
top and are not checked. Usage: check-layers.py [--root DIR]
"""
import argparse
import os
import re
import sys

# Rank of each folder; an include may only go to a lower or equal rank.
RANKS = {"engine": 0, "platform": 1, "common": 2, "core": 3, "records": 3, "query": 3,
         "printing": 3, "app": 4}
# Folders outside the ranked chain, with what they may include.
SIDE_FOLDERS = {
    "wizards": {"engine", "platform", "common"},
    "wordproc": {"platform"},
    "resources": {"engine", "platform", "common"},
}
CHECKED = set(RANKS) | set(SIDE_FOLDERS)
# Folders whose units (.h/.cpp pairs) must not form include cycles among themselves.
ACYCLIC_UNITS = {"records"}
SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(root):
    for top in sorted(CHECKED):
        base = os.path.join(root, top)
        for directory, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def includes_of(root, path):
    """The repository-relative files a source includes (quoted includes that exist)."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), target))
            if os.path.isfile(os.path.join(root, beside)):
                target = beside.replace(os.sep, "/")
            elif not os.path.isfile(os.path.join(root, target)):
                continue  # a system or generated header
            found.append((number, target))
    return found


def folder_of(path):
    return path.split("/", 1)[0]


def place_of(root, path):
    """The folder, or folder/wing for a file in a subfolder of a folder."""
    parts = path.split("/")
    if len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def unit_of(path):
    return os.path.splitext(path)[0]


def allowed(source_folder, target_folder):
    if source_folder == target_folder:
        return True
    if source_folder in SIDE_FOLDERS:
        return target_folder in SIDE_FOLDERS[source_folder]
    if target_folder in SIDE_FOLDERS or target_folder not in RANKS:
        return False
    return RANKS[target_folder] <= RANKS[source_folder]


def cycles_of(graph):
    """The groups of nodes that reach each other (strongly connected, more than one node)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    groups = []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(groups)


def check(root):
    errors = []
    places = {}
    examples = {}
    units = {}
    for path in source_files(root):
        source_folder = folder_of(path)
        source_place = place_of(root, path)
        for number, target in includes_of(root, path):
            target_folder = folder_of(target)
            if target_folder not in CHECKED and target_folder not in ("tests", "bench"):
                continue
            if not allowed(source_folder, target_folder):
                errors.append(f"{path}:{number}: includes {target}: {source_folder}/ may not "
                              f"depend on {target_folder}/")
                continue
            target_place = place_of(root, target)
            if source_place != target_place:
                if source_place == source_folder and target_place.startswith(source_folder + "/"):
                    errors.append(f"{path}:{number}: includes {target}: the shared part of "
                                  f"{source_folder}/ may not depend on its wing {target_place}/")
                places.setdefault(source_place, set()).add(target_place)
                examples.setdefault((source_place, target_place), f"{path}:{number}")
            source_unit, target_unit = unit_of(path), unit_of(target)
            if (source_folder in ACYCLIC_UNITS and source_unit != target_unit
                    and os.path.dirname(path) == os.path.dirname(target)):
                units.setdefault(source_unit, set()).add(target_unit)
    for group in cycles_of(places):
        edges = [f"{a} -> {b} ({examples[(a, b)]})" for a in group for b in sorted(places[a])
                 if b in group]
        errors.append("cycle between folders: " + ", ".join(group) + "\n    " +
                      "\n    ".join(edges))
    for group in cycles_of(units):
        errors.append("cycle between units: " + ", ".join(group))
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    errors = check(root)
    for error in errors:
        print(error)
    if errors:
        print(f"Layer check failed: {len(errors)} problem(s).")
        return 1
    print("Layer check passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
