#!/usr/bin/env bash
# cpack -G DEB: the package holds the game, its data, the desktop entry, icons, metadata and
# manual page, depends on the libraries the packaging tools found, and the game unpacked from
# it runs its demo race.
#   debian_package.sh BUILD_DIR SOURCE_DIR APP_ID
set -euo pipefail
build="$1" source="$2" id="$3"
. "$(dirname "${BASH_SOURCE[0]}")/installed_game.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/package/ardun_*.deb)
[ -f "${debs[0]}" ] || fail "cpack wrote no ardun_*.deb: $(cat "$work/cpack.log")"
deb="${debs[0]}"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files"
for f in ./usr/bin/ardun ./usr/share/ardun/scenes/build_list.json \
  ./usr/share/ardun/scenes/Level1.scene.json ./usr/share/ardun/scenes/tracks/ \
  ./usr/share/ardun/scenes/prefabs/ "./usr/share/applications/$id.desktop" \
  "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "./usr/share/icons/hicolor/256x256/apps/$id.png" "./usr/share/metainfo/$id.metainfo.xml" \
  ./usr/share/man/man6/ardun.6.gz; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
# Nothing of the build's own (tests, benchmarks, tools) goes to players.
if grep -v -e '^./usr/share/' -e '^./usr/bin/$' -e '^./usr/bin/ardun$' -e '^./usr/$' \
  "$work/files" >"$work/stray"; then
  fail "the package holds more than the game: $(cat "$work/stray")"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for p in libsdl2-2.0-0 libbullet libopenal1 libsqlite3-0 libc6 fonts-dejavu-core; do
  [[ "$depends" == *"$p"* ]] || fail "Depends lacks $p"
done

dpkg-deb -x "$deb" "$work/root"
check_installed_game "$work/root/usr" "$work" "$source"
echo "$(basename "$deb") unpacked and played"
