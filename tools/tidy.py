#!/usr/bin/env python3
"""Runs clang-tidy with the repository's .clang-tidy over the sources in src/ and app/.

Uses the compile_commands.json of a build (default: build/; for a unity build, whose
database names the merged files, it configures a plain one beside it) and checks the
sources in parallel. A source is skipped when it is known clean: its digest (of its text,
of the text of every header of ours it includes, directly or not, of .clang-tidy and of the
clang-tidy version) is in tools/tidy-clean.txt, which is committed so that a fresh clone
skips what was clean when it was last refreshed, or in the record of clean results kept in
$XDG_CACHE_HOME/ardun/tidy. Exits 1 when any source has findings.

    tools/tidy.py [BUILD_DIR] [--jobs N] [--record]

--record also rewrites tools/tidy-clean.txt with every source now known clean: run it,
and commit the file, after changing sources or headers.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIDY = "clang-tidy"
CHECKED_FOLDERS = ("src", "app")
CLEAN_LIST = os.path.join(ROOT, "tools", "tidy-clean.txt")
# Where `#include "..."` is looked for after the including file's own folder.
INCLUDE_ROOTS = (os.path.join(ROOT, "src"), ROOT)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


class Digests:
    """Digests of files, and of each file with everything of ours it includes."""

    def __init__(self):
        self.text = {}
        self.includes = {}

    def file(self, path):
        if path not in self.text:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                data = None
            self.text[path] = hashlib.sha256(data).hexdigest() if data is not None else "missing"
            found = []
            if data is not None:
                for name in INCLUDE.findall(data.decode("utf-8", "replace")):
                    for base in (os.path.dirname(path),) + INCLUDE_ROOTS:
                        candidate = os.path.normpath(os.path.join(base, name))
                        if os.path.isfile(candidate):
                            found.append(candidate)
                            break
            self.includes[path] = found
        return self.text[path]

    def closure(self, path):
        """The file and every file of ours it includes, directly or through others."""
        seen, todo = set(), [path]
        while todo:
            p = todo.pop()
            if p in seen:
                continue
            seen.add(p)
            self.file(p)
            todo.extend(self.includes[p])
        return sorted(seen)

    def key(self, path, fixed):
        h = hashlib.sha256(fixed.encode())
        for p in self.closure(path):
            h.update(f"{os.path.relpath(p, ROOT)}\0{self.file(p)}\0".encode())
        return h.hexdigest()


def compile_database(build):
    """The build's compile database, or for a unity build a plain one configured beside it."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    if not any("/Unity/unity_" in e["file"] for e in entries):
        return build, entries
    plain = os.path.join(build, "compile-db")
    build_type = "RelWithDebInfo"
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    build_type = line.split("=", 1)[1].strip() or build_type
    except OSError:
        pass
    subprocess.run(["cmake", "-S", ROOT, "-B", plain, f"-DCMAKE_BUILD_TYPE={build_type}",
                    "-DCMAKE_UNITY_BUILD=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(plain, "compile_commands.json")) as f:
        return plain, json.load(f)


def read_clean_list():
    try:
        with open(CLEAN_LIST) as f:
            return {line.split()[0] for line in f if line.strip() and not line.startswith("#")}
    except OSError:
        return set()


def write_clean_list(clean):
    """clean: {relative path: digest}."""
    with open(CLEAN_LIST, "w") as f:
        f.write("# Digests of the sources clang-tidy last found clean (tools/tidy.py --record).\n")
        for path in sorted(clean):
            f.write(f"{clean[path]}  {path}\n")


def main():
    parser = argparse.ArgumentParser(description="clang-tidy over src/ and app/")
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)) or 2)
    parser.add_argument("--record", action="store_true",
                        help="rewrite tools/tidy-clean.txt with every source known clean")
    options = parser.parse_args()

    database, entries = compile_database(options.build)
    prefixes = tuple(os.path.join(ROOT, d) + os.sep for d in CHECKED_FOLDERS)
    entries = [e for e in entries if os.path.abspath(e["file"]).startswith(prefixes)]

    version = subprocess.run([TIDY, "--version"], capture_output=True, text=True).stdout
    # Only the version line: the rest names the machine it runs on.
    version = next((line for line in version.splitlines() if "version" in line), version)
    with open(os.path.join(ROOT, ".clang-tidy")) as f:
        fixed = version + "\0" + f.read()
    cache_root = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    cache = os.path.join(cache_root, "ardun", "tidy")
    os.makedirs(cache, exist_ok=True)

    digests = Digests()
    listed = read_clean_list()
    clean = {}
    todo = []
    for e in entries:
        path = os.path.abspath(e["file"])
        key = digests.key(path, fixed)
        if key in listed or os.path.exists(os.path.join(cache, key)):
            clean[os.path.relpath(path, ROOT)] = key
        else:
            todo.append((path, key))

    def check(item):
        path, key = item
        run = subprocess.run([TIDY, "-p", database, "--quiet", path],
                             capture_output=True, text=True)
        if run.returncode == 0:
            open(os.path.join(cache, key), "w").close()
        return path, key, run

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for path, key, run in pool.map(check, todo):
            if run.returncode == 0:
                clean[os.path.relpath(path, ROOT)] = key
                continue
            failed.append(path)
            sys.stdout.write(run.stdout)
            # Less the counts of suppressed warnings in other people's headers.
            for line in run.stderr.splitlines(keepends=True):
                if not line.endswith("warnings generated.\n"):
                    sys.stdout.write(line)
    took = time.monotonic() - start
    print(f"clang-tidy: {len(todo)} of {len(entries)} sources checked "
          f"({len(entries) - len(todo)} known clean) in {took:.0f} s; "
          f"{len(failed)} with findings")
    if options.record:
        write_clean_list(clean)
        print(f"clang-tidy: {len(clean)} clean sources recorded in "
              f"{os.path.relpath(CLEAN_LIST, ROOT)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
