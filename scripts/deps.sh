#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/deps.sh run|test|package
set -euo pipefail
kind=${1:-run}
pkgs=(build-essential cmake pkg-config libsdl2-dev libpng-dev libsndfile1-dev)
if [ "$kind" = test ]; then
  pkgs+=(clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev sox ffmpeg xvfb)
  # The install test's checkers: desktop entry, metainfo, man page.
  pkgs+=(desktop-file-utils appstream groff-base man-db)
fi
if [ "$kind" = test ] || [ "$kind" = package ]; then
  # The Debian package's runtime dependencies come from dpkg-shlibdeps.
  pkgs+=(dpkg-dev file)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "tonekiln: these Debian packages are missing: ${missing[*]}" >&2
  echo "tonekiln: install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "tonekiln: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
