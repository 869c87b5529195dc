#!/usr/bin/env bash
# Plays every level that is built, headless, and prints a table: its kind and lap length, the
# full autopilot's wins over the seeds with the vehicle the career would own by then (and the
# median race time of those wins), the half-throttle autopilot's losses over the same seeds,
# the most rescues any one craft needed in any of these runs (and which craft, which run), the
# longest race, and game seconds per wall second of the full-throttle runs.
#   tools/levels.sh [--seeds N] [--jobs J] [--game PATH] [LEVEL...]
# Levels are numbers (1 .. 16); default: every "LevelN" scene under scenes/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seeds=10
jobs=4
game="$here/build/app/ardun"
levels=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seeds) seeds="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --game) game="$2"; shift 2 ;;
        -h|--help) sed -n 2,8p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) levels+=("$1"); shift ;;
    esac
done
trackgen="$(dirname "$game")/../tools/trackgen/ardun-trackgen"
exec python3 - "$here" "$game" "$trackgen" "$seeds" "$jobs" "${levels[@]}" <<'EOF'
import json, os, re, statistics, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

here, game, trackgen, seeds, jobs = sys.argv[1:6]
seeds, jobs = int(seeds), int(jobs)
scenes = os.path.join(here, "scenes")
wanted = [int(a) for a in sys.argv[6:]] or sorted(
    int(m.group(1)) for f in os.listdir(scenes)
    if (m := re.fullmatch(r"Level(\d+)\.scene\.json", f)))
prices = {2: 8000, 3: 10000, 4: 15000, 5: 20000}
kinds = {"LapRace": "lap", "CollectRace": "collect", "TimedRace": "timed", "BossRace": "boss"}

def vehicle_for(level):
    # Every level before won once (1000 coins each), the next vehicle bought whenever the
    # balance allows, as the career's menus do.
    balance, owned = 0, 1
    for _ in range(level - 1):
        balance += 1000
        while owned < 5 and balance >= prices[owned + 1]:
            owned += 1
            balance -= prices[owned]
    return owned

def describe(level):
    text = open(os.path.join(scenes, f"Level{level}.scene.json")).read()
    kind = next((k for p, k in kinds.items() if f'"{p}"' in text), "?")
    track = re.search(r'"description":\s*"([^"]+)"', text)
    length = "?"
    if track:
        out = subprocess.run([trackgen, os.path.join(scenes, "tracks", track.group(1) + ".track.json")],
                             capture_output=True, text=True).stdout
        m = re.search(r"length\s+([\d.]+) m", out)
        length = f"{float(m.group(1)) / 1000:.2f} km" if m else "?"
    return kind, length

def run(level, vehicle, seed, throttle):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_DATA_HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home,
                   XDG_STATE_HOME=home)
        p = subprocess.run([game, "--demo", "--scene", f"Level{level}", "--vehicle", str(vehicle),
                            "--seed", str(seed), "--autopilot-throttle", str(throttle),
                            "--prefs", ":memory:", "--report", "json"],
                           capture_output=True, text=True, env=env)
    report = json.loads(p.stdout.strip().splitlines()[-1])
    m = re.search(r"Race time: (\d+):([\d.]+)", p.stderr)
    race = int(m.group(1)) * 60 + float(m.group(2)) if m else 0.0
    # Every rescue is a log line "Rescue <craft>: <why>".
    per_craft = {}
    for line in report["log"]:
        if (r := re.match(r"Rescue (.+?): ", line)):
            per_craft[r.group(1)] = per_craft.get(r.group(1), 0) + 1
    worst = max(per_craft.items(), key=lambda kv: kv[1], default=("", 0))
    return {"won": report["scene"] == "LevelComplete", "race": race,
            "rescues": worst[1], "craft": f"{worst[0]}, seed {seed}, throttle {throttle}",
            "speed": report["game_time"] / max(report["wall_time"], 1e-9)}

jobs_list = [(lv, vehicle_for(lv), s, t) for lv in wanted for s in range(1, seeds + 1) for t in (1, 0.5)]
with ThreadPoolExecutor(jobs) as pool:
    results = dict(zip(jobs_list, pool.map(lambda a: run(*a), jobs_list)))

print(f"| level | kind | lap | vehicle | autopilot won | time | half throttle lost | rescues (worst craft) | longest race | game s / wall s |")
print("|---|---|---|---|---|---|---|---|---|---|")
for lv in wanted:
    kind, length = describe(lv)
    full = [results[(lv, vehicle_for(lv), s, 1)] for s in range(1, seeds + 1)]
    half = [results[(lv, vehicle_for(lv), s, 0.5)] for s in range(1, seeds + 1)]
    wins = [r["race"] for r in full if r["won"]]
    t = statistics.median(wins) if wins else 0
    every = full + half
    worst = max(every, key=lambda r: r["rescues"])
    rescued = f"{worst['rescues']} ({worst['craft']})" if worst["rescues"] else "0"
    print(f"| Level{lv} | {kind} | {length} | {vehicle_for(lv)} | {len(wins)}/{seeds} | "
          f"{int(t // 60)}:{t % 60:04.1f} | {sum(not r['won'] for r in half)}/{seeds} | "
          f"{rescued} | {max(r['race'] for r in every) / 60:.1f} min | "
          f"{statistics.median(r['speed'] for r in full):.0f}x |")
EOF
