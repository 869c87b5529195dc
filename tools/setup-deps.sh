#!/usr/bin/env bash
# Installs the Debian packages Ardun builds against, only when some are missing.
# --packaging: instead, the tools that build and check the Debian package and the installed
# desktop files (the tests need them; building and playing do not).
# --sanitizers: also clang with its sanitizer and fuzzer runtimes and the symboliser for their
# reports (CI's sanitizer and fuzzing pass).
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format clang-tidy python3
  libbullet-dev librecast-dev libsdl2-dev libsdl2-image-dev libepoxy-dev libopenal-dev
  libsqlite3-dev libcurl4-openssl-dev libpugixml-dev nlohmann-json3-dev libfmt-dev libcli11-dev
  libstb-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri libegl1 libopenal1
)
if [ "${1:-}" = "--packaging" ]; then
  packages=(dpkg-dev file desktop-file-utils appstream man-db)
elif [ "${1:-}" = "--sanitizers" ]; then
  packages+=(clang-14 libclang-rt-14-dev llvm-14)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "Packages missing and not root (no sudo): ${missing[*]}" >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
