#!/usr/bin/env bash
# Configures and builds Ardun into build/ (installs missing packages first).
# With ARDUN_CI=1 (as .ci/run sets it) the build is the one CI can afford on two cores:
# a unity build (each batch of a library's sources compiled as one file) without debug
# information, still optimised as RelWithDebInfo is.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup-deps.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${ARDUN_CI:-0}" = 1 ]; then
  config+=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
fi
cmake -S "$here" -B "$here/build" "${config[@]}" >/dev/null
cmake --build "$here/build" -j"$jobs" "$@"
