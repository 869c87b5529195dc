#!/usr/bin/env bash
# CI's sanitizer and fuzzing pass. One clang build with AddressSanitizer and UBSan, whose
# readers also carry the fuzzer's coverage instrumentation, of the suites that read files,
# keep the store and the caches, and of the game itself. Those suites and one headless
# Level1 race run under the sanitizers; then each fuzz target runs for a bounded time from
# seeds taken from the shipped files. Any finding fails the run; a fuzz finding prints its
# input in the log.
#
#   tools/sanitize.sh [SECONDS]   (default 30: the scene and track targets fuzz for twice
#                                 it, the others for two thirds of it)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz_seconds="${1:-30}"
bash "$here/tools/setup-deps.sh" --sanitizers

# Unoptimised: it builds in about half the time of -O1, which is most of this pass's time
# on CI's two cores, and the sanitizers find as much. A unity build: each batch of a
# library's sources is compiled as one file, so the headers and templates they share are
# read and made once.
build="$here/build-san"
jobs="$(nproc 2>/dev/null || echo 2)"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -gline-tables-only" \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_UNITY_BUILD=ON -DARDUN_BUILD_BENCH=OFF -DARDUN_FUZZ=ON >/dev/null

# The suites of the readers (scenes, prefabs, settings, input scripts, tracks, the feed), the
# store, the caches (navigation meshes, collision trees) and the command line; the race runs
# in the game.
suites=(core_tests prefs_tests nav_tests physics_tests input_tests trackgen_tests net_tests
  services_tests app_tests)
fuzzers=(fuzz_scene fuzz_input_script fuzz_settings fuzz_track fuzz_feed)
cmake --build "$build" -j"$jobs" --target "${suites[@]}" "${fuzzers[@]}" ardun

supp="$here/tools/sanitizers"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export SDL_VIDEODRIVER=offscreen
# Each run gets stores and caches of its own.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state"

# Mesa's software GL driver, loaded for the offscreen screenshots, is unloaded at exit before
# LeakSanitizer looks: what it holds for the process's life then shows as leaks at unknown
# addresses that no suppression can name. Loaded from the start, it stays, and is seen as held.
mesa="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n1 || true)"

# The suites run side by side, as many at once as there are cores; each one's output is
# shown when it fails.
run_suite() {
  local s="$1" bin start
  bin="$(find "$build/tests" -name "$s" -type f -perm -u+x | head -n1)"
  start=$SECONDS
  if (cd "$build" && LD_PRELOAD="$mesa" "$bin" --gtest_brief=1) >"$scratch/$s.log" 2>&1; then
    echo "== $s under AddressSanitizer and UBSan: passed in $((SECONDS - start)) s"
  else
    echo "FAILED under sanitizers: $s"
    tail -n 120 "$scratch/$s.log"
    touch "$scratch/$s.failed"
  fi
}
for s in "${suites[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_suite "$s" &
done
wait
failed=0
for s in "${suites[@]}"; do if [ -e "$scratch/$s.failed" ]; then failed=1; fi; done

# The whole race on autopilot, through the finish to the level-complete screen.
echo "== headless Level1 race under AddressSanitizer and UBSan"
start=$SECONDS
if "$build/app/ardun" --headless --scene Level1 --autopilot --seconds 200 \
  --prefs "$scratch/race.sqlite" --report json >"$scratch/race.json" 2>"$scratch/race.log"; then
  grep -o '"scene":"[A-Za-z0-9]*"' "$scratch/race.json" || true
  echo "(raced in $((SECONDS - start)) s)"
else
  echo "FAILED under sanitizers: the Level1 race"
  tail -n 80 "$scratch/race.log"
  failed=1
fi

# Seeds: the shipped scenes, prefabs, tracks and settings, and examples of input scripts and
# of the feed.
corpus="$scratch/corpus"
mkdir -p "$corpus"/{fuzz_scene,fuzz_input_script,fuzz_settings,fuzz_track,fuzz_feed}
cp "$here"/scenes/*.scene.json "$here"/scenes/prefabs/*.prefab.json "$corpus/fuzz_scene/"
cp "$here"/scenes/settings.json "$corpus/fuzz_settings/"
cp "$here"/tests/fuzz/corpus/input_script/* "$corpus/fuzz_input_script/"
cp "$here"/scenes/tracks/*.track.json "$corpus/fuzz_track/"
cp "$here"/tests/fuzz/corpus/feed/* "$corpus/fuzz_feed/"
crashes="$build/fuzz-findings"
rm -rf "$crashes"
mkdir -p "$crashes"
# The targets run side by side. The scene and track readers build whole levels from each
# input and get through only a few hundred inputs where the others get tens of thousands:
# they fuzz for twice SECONDS, the others for two thirds of it, and once those end the two
# slow ones have a core each.
echo "== fuzzing, $((fuzz_seconds * 2)) s for scenes and tracks, $((fuzz_seconds * 2 / 3)) s for the rest"
pids=()
for f in "${fuzzers[@]}"; do
  case "$f" in
    fuzz_scene | fuzz_track) seconds=$((fuzz_seconds * 2)) ;;
    *) seconds=$((fuzz_seconds * 2 / 3)) ;;
  esac
  "$build/tests/fuzz/$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=131072 -print_final_stats=1 -artifact_prefix="$crashes/$f-" \
    "$corpus/$f" >"$scratch/$f.log" 2>&1 &
  pids+=($!)
done
for i in "${!fuzzers[@]}"; do
  f="${fuzzers[$i]}"
  if wait "${pids[$i]}"; then
    echo "$f: $(grep -E '^stat::number_of_executed_units' "$scratch/$f.log" | awk '{print $2}') inputs, no finding"
  else
    failed=1
    echo "FAILED: $f found an input that breaks it"
    tail -n 60 "$scratch/$f.log"
    for a in "$crashes/$f"-*; do
      [ -e "$a" ] || continue
      echo "-- reproducer $a ($(stat -c %s "$a") bytes), base64:"
      base64 -w 100 "$a" | head -c 20000
      echo
    done
  fi
done

[ "$failed" -eq 0 ] && echo "sanitizers and fuzzing: no finding"
exit "$failed"
