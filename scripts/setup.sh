#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds. Idempotent: a second run installs nothing.
#
#   scripts/setup.sh [--bench] [build-dir] [extra cmake args...]
#
# --bench adds the real text that the keyword benchmark reads: books and
# manuals (the Jargon File, the Debian Reference, the GNU coding standards,
# the fortune cookie files) and the word list /usr/share/dict/words.
set -euo pipefail

packages=(
  build-essential cmake g++ clang libclang-rt-14-dev llvm-14 pkg-config
  libboost1.81-dev liblua5.4-dev libpcre3-dev lua-rex-pcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev libssl-dev
  libgumbo-dev libhyperscan-dev libxml2-dev zlib1g-dev
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(wamerican fortunes jargon-text gnu-standards debian-reference-en)
  shift
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  if ! "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    for p in "${missing[@]}"; do
      if ! apt-cache show "$p" >/dev/null 2>&1; then
        echo "setup: package '$p' can't be had from the configured Debian sources" >&2
      fi
    done
    exit 1
  fi
fi

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build"}
shift || true
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
