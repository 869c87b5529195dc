# Shared by the install tests: runs an installed game under ROOT (ROOT/bin/ardun with its data
# in ROOT/share/ardun) from an unrelated folder, with its own XDG folders, and fails loudly.
#   check_installed_game ROOT WORK SOURCE_TREE

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check_installed_game() {
  local root="$1" work="$2" source="$3"
  local exe="$root/bin/ardun" data="$root/share/ardun"
  [ -x "$exe" ] || fail "no executable at $exe"
  [ -f "$data/scenes/build_list.json" ] || fail "no scenes in $data"
  mkdir -p "$work/elsewhere" "$work/xdg"
  # A scene only the installed copy has: starting it proves the game read the installed data,
  # not the source tree it was built from.
  cp "$data/scenes/HoverTest.scene.json" "$data/scenes/InstallProbe.scene.json"
  (
    cd "$work/elsewhere"
    unset ARDUN_DATA_DIR
    export XDG_CONFIG_HOME="$work/xdg/config" XDG_STATE_HOME="$work/xdg/state"
    export XDG_DATA_HOME="$work/xdg/data" XDG_CACHE_HOME="$work/xdg/cache"
    "$exe" --version | grep -qx "ardun [0-9.]*" || fail "--version: $("$exe" --version)"
    "$exe" --headless --scene InstallProbe --frames 2 --prefs :memory: 2>"$work/probe.err" ||
      fail "the installed game did not find its own data: $(cat "$work/probe.err")"
    if "$exe" --data "$source" --headless --scene InstallProbe --frames 2 --prefs :memory: \
      2>"$work/override.err"; then
      fail "--data $source did not win over the installed data"
    fi
    grep -q 'no scene named "InstallProbe"' "$work/override.err" ||
      fail "--data: $(cat "$work/override.err")"
    "$exe" --demo >"$work/demo.out" 2>"$work/demo.err" ||
      fail "the demo race failed: $(cat "$work/demo.err")"
    grep -q "^Race Level1: " "$work/demo.out" || fail "no race summary: $(cat "$work/demo.out")"
    [ -f "$XDG_DATA_HOME/ardun/prefs.sqlite" ] || fail "the demo kept no preference store"
    cat "$work/demo.out"
  )
}
