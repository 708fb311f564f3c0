#!/usr/bin/env python3
"""Checks that every include in src/ keeps the layering written in src/README.md.

  include_layering.py SOURCE_DIR

The README's `layers` block lists the folders from the top layer to the bottom one. A file
in src/FOLDER may include its own folder's headers and those of any lower layer; folders on
one line do not include each other. Every folder of src/ must be listed. Prints each
offending include as FILE:LINE and exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"^```layers\n(.*?)^```", text, re.M | re.S)
    if not block:
        sys.exit(f"{readme}: no ```layers block")
    rows = [line.split() for line in block.group(1).splitlines() if line.strip()]
    # Lowest layer gets rank 0.
    return {folder: rank for rank, row in enumerate(reversed(rows)) for folder in row}


def offences(src, rank):
    found = []
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        if folder not in rank:
            found.append(f"src/{folder}: folder missing from the layers in src/README.md")
            continue
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".hpp", ".h")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1).split("/")[0]
                        if "/" not in match.group(1) or target == folder:
                            continue
                        if target not in rank:
                            where = "an unknown folder"
                        elif rank[target] < rank[folder]:
                            continue
                        else:
                            where = "a higher layer" if rank[target] > rank[folder] else "a folder beside it"
                        found.append(f"{os.path.relpath(path, os.path.dirname(src))}:{number}: "
                                     f'includes "{match.group(1)}" from {where}')
    return found


def main():
    source = sys.argv[1]
    src = os.path.join(source, "src")
    found = offences(src, read_layers(os.path.join(src, "README.md")))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the layering in src/README.md")
        return 1
    print("every include keeps the layering in src/README.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
