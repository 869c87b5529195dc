#!/usr/bin/env bash
# Renders the 256 px icon from the drawn one; run it after changing dist/org.ardun.Ardun.svg
# and commit both (rsvg-convert is in Debian's librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rsvg-convert -w 256 -h 256 "$here/dist/org.ardun.Ardun.svg" -o "$here/dist/org.ardun.Ardun.png"
