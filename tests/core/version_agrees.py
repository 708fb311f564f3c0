#!/usr/bin/env python3
"""Checks that the version in config/defaults.json and web/package.json is the project's.

  version_agrees.py SOURCE_DIR VERSION

VERSION is project()'s version in CMakeLists.txt, the one the program is built with.
Prints each file that says otherwise and exits 1 when there is one.
"""
import json
import os
import sys


def main():
    source, version = sys.argv[1], sys.argv[2]
    found = {
        "config/defaults.json (app_version)": ("config/defaults.json", "app_version"),
        "web/package.json (version)": ("web/package.json", "version"),
    }
    wrong = 0
    for label, (path, key) in found.items():
        with open(os.path.join(source, path), encoding="utf-8") as f:
            value = json.load(f).get(key)
        if value != version:
            print(f"{label} is {value!r}, the project's version is {version!r}")
            wrong += 1
    if wrong:
        return 1
    print(f"every file says version {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
