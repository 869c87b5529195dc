#!/usr/bin/env bash
# Checks that every C++ file git tracks follows the repository's .clang-format; lists the
# files that do not (clang-format -i FILE mends one).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
count=$(git ls-files '*.cpp' '*.hpp' '*.h' | wc -l)
bad=$(git ls-files -z '*.cpp' '*.hpp' '*.h' |
      xargs -0 -P "$(nproc 2>/dev/null || echo 2)" -n 16 clang-format --dry-run 2>&1 |
      sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*-Wclang-format-violations.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "Not formatted with .clang-format ($(echo "$bad" | wc -l) of $count files):" >&2
  echo "$bad" | sed 's/^/  /' >&2
  exit 1
fi
echo "clang-format: all $count files follow .clang-format"
