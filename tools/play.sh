#!/usr/bin/env bash
# Builds and starts the game: in a window when a display exists, otherwise a headless
# demo race whose result is printed. Extra arguments go to the game.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/build.sh" --target ardun
game="$here/build/app/ardun"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  echo "No display found: running a headless demo race." >&2
  exec "$game" --headless --demo
fi
exec "$game" "$@"
