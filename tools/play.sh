#!/usr/bin/env bash
# Builds and starts the game: in a window when a display exists, otherwise a headless
# demo race whose result is printed. Extra arguments go to the game.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/build.sh" --target ardun
# With no display the game itself runs the headless demo race and prints its result.
exec "$here/build/app/ardun" "$@"
