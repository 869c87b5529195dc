#!/usr/bin/env bash
# Builds everything and runs every test suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/build.sh"
bash "$here/tools/setup-deps.sh" --packaging
jobs="$(nproc 2>/dev/null || echo 2)"
cd "$here/build"
SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" ctest --output-on-failure -j"$jobs" --timeout 300
