#!/usr/bin/env bash
# cmake --install into a temporary prefix: the installed game runs its demo race from another
# folder, and the desktop entry, AppStream metadata and manual page pass their checkers.
#   install_prefix.sh BUILD_DIR SOURCE_DIR APP_ID
set -euo pipefail
build="$1" source="$2" id="$3"
. "$(dirname "${BASH_SOURCE[0]}")/installed_game.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install: $(cat "$work/install.log")"
for f in "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$id.svg" "share/icons/hicolor/256x256/apps/$id.png" \
  share/man/man6/ardun.6.gz; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"
# man reports malformed requests on standard error.
warnings="$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/ardun.6.gz" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "the manual page: $warnings"

check_installed_game "$prefix" "$work" "$source"
echo "installed into $prefix and played from elsewhere"
