#!/usr/bin/env python3
"""Runs clang-tidy with the repository's .clang-tidy over the sources in src/ and app/.

Uses the compile_commands.json of a build (default: build/), checks the sources in parallel,
and skips a source whose text, included files and compile command are unchanged since it last
passed: the build's dependency files name what each source includes, and a record of every
clean result is kept in $XDG_CACHE_HOME/ardun/tidy. Exits 1 when any source has findings.

    tools/tidy.py [BUILD_DIR] [--jobs N]
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIDY = "clang-tidy"
CHECKED_FOLDERS = ("src", "app")


def file_digest(path, memo):
    if path not in memo:
        try:
            with open(path, "rb") as f:
                memo[path] = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            memo[path] = "missing"
    return memo[path]


def dependencies(entry):
    """The files the source includes, from the dependency file its compile wrote (or None)."""
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    if "-MF" in args:
        path = args[args.index("-MF") + 1]
    elif "-o" in args:
        path = args[args.index("-o") + 1] + ".d"  # CMake's -MD beside the object file
    else:
        return None
    path = os.path.join(entry["directory"], path)
    try:
        with open(path) as f:
            text = f.read().replace("\\\n", " ")
    except OSError:
        return None
    # "target: dep dep ...": the first word is the object file.
    return sorted(set(text.split(":", 1)[1].split())) if ":" in text else None


def record_key(entry, fixed, memo):
    deps = dependencies(entry)
    if deps is None:
        return None
    h = hashlib.sha256(fixed.encode())
    h.update(entry.get("command", " ".join(entry.get("arguments", []))).encode())
    for d in [entry["file"]] + deps:
        path = d if os.path.isabs(d) else os.path.join(entry["directory"], d)
        h.update(f"{path}\0{file_digest(path, memo)}\0".encode())
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description="clang-tidy over src/ and app/")
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    options = parser.parse_args()

    with open(os.path.join(options.build, "compile_commands.json")) as f:
        entries = json.load(f)
    prefixes = tuple(os.path.join(ROOT, d) + os.sep for d in CHECKED_FOLDERS)
    entries = [e for e in entries if os.path.abspath(e["file"]).startswith(prefixes)]

    version = subprocess.run([TIDY, "--version"], capture_output=True, text=True).stdout
    with open(os.path.join(ROOT, ".clang-tidy")) as f:
        fixed = version + f.read()
    cache_root = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    cache = os.path.join(cache_root, "ardun", "tidy")
    os.makedirs(cache, exist_ok=True)

    memo = {}
    todo = []
    for e in entries:
        key = record_key(e, fixed, memo)
        if key is None or not os.path.exists(os.path.join(cache, key)):
            todo.append((e, key))

    def check(item):
        entry, key = item
        run = subprocess.run([TIDY, "-p", options.build, "--quiet", entry["file"]],
                             capture_output=True, text=True)
        if run.returncode == 0 and key:
            open(os.path.join(cache, key), "w").close()
        return entry["file"], run

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for path, run in pool.map(check, todo):
            if run.returncode != 0:
                failed.append(path)
                sys.stdout.write(run.stdout)
                # Less the counts of suppressed warnings in other people's headers.
                for line in run.stderr.splitlines(keepends=True):
                    if not line.endswith("warnings generated.\n"):
                        sys.stdout.write(line)
    took = time.monotonic() - start
    print(f"clang-tidy: {len(todo)} of {len(entries)} sources checked "
          f"({len(entries) - len(todo)} unchanged since they passed) in {took:.0f} s; "
          f"{len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
