#!/usr/bin/env bash
# Per-level figures, each level in its own processes so that nothing carries over between them:
#   first load    start-up to the second frame of the level (scene load, track build, collision
#                 trees and navigation mesh baked) with an empty cache folder
#   cached load   the same again with the cache that first run wrote (median of 3)
#   race speed    the headless --demo race with the full autopilot on 2 cores: game seconds per
#                 wall second, scene load included
#   peak memory   maximum resident set of that race (/usr/bin/time)
#   frame time    median and 99th percentile of a windowed 1280x720 run of 20 s of the race
#                 (Mesa llvmpipe, SDL offscreen driver, 2 cores)
#   bench/levels/levels_bench.sh [--game PATH] [LEVEL...]   (default: every built level)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
game="$here/build/app/ardun"
levels=()
while [ $# -gt 0 ]; do
    case "$1" in
        --game) game="$2"; shift 2 ;;
        -h|--help) sed -n 2,11p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) levels+=("$1"); shift ;;
    esac
done
if [ ${#levels[@]} -eq 0 ]; then
    for f in "$here"/scenes/Level[0-9]*.scene.json; do
        n="${f##*/Level}"; n="${n%.scene.json}"
        [[ "$n" =~ ^[0-9]+$ ]] && levels+=("$n")
    done
    mapfile -t levels < <(printf '%s\n' "${levels[@]}" | sort -n)
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cores="taskset -c 0,1"

# ardun with its own store and cache folders under $1; the report's last line on stdout.
run() {
    local home="$1"; shift
    XDG_DATA_HOME="$home" XDG_CONFIG_HOME="$home" XDG_STATE_HOME="$home" \
        XDG_CACHE_HOME="$home/cache" "$@" --prefs :memory: --report json 2>/dev/null | tail -n 1
}
field() { python3 -c "import json,sys; j=json.loads(sys.stdin.read()); print($1)"; }

echo "| level | first load | cached load | race speed (2 cores) | peak memory | frame time median / p99 (1280x720) |"
echo "|---|---|---|---|---|---|"
for n in "${levels[@]}"; do
    home="$work/L$n"
    mkdir -p "$home"
    load=(--headless --scene "Level$n" --frames 2)
    first=$(run "$home" $cores "$game" "${load[@]}" | field '"%.0f" % (j["wall_time"] * 1000)')
    cached=$(for _ in 1 2 3; do run "$home" $cores "$game" "${load[@]}" | field 'j["wall_time"]*1000'; done |
             sort -n | sed -n 2p | xargs printf '%.0f')
    race=$(XDG_DATA_HOME="$home" XDG_CONFIG_HOME="$home" XDG_STATE_HOME="$home" XDG_CACHE_HOME="$home/cache" \
           /usr/bin/time -f '%M' -o "$home/mem" $cores "$game" --demo --scene "Level$n" --autopilot \
           --prefs :memory: --report json 2>/dev/null | tail -n 1)
    speed=$(echo "$race" | field '"%.0fx" % (j["game_time"] / j["wall_time"])')
    mem=$(awk '{printf "%.1f MB", $1/1024}' "$home/mem")
    frames=$(SDL_VIDEODRIVER=offscreen run "$home" $cores "$game" --scene "Level$n" --autopilot \
             --size 1280x720 --seconds 20 |
             field '"%.1f / %.1f ms" % (j["frame_times"]["median_ms"], j["frame_times"]["p99_ms"])' 2>/dev/null ||
             echo "?")
    echo "| Level$n | $first ms | $cached ms | $speed | $mem | $frames |"
done
