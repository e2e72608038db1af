#!/usr/bin/env bash
# Builds the Debian package, build/package/tonekiln_VERSION_ARCH.deb, and
# checks it the way a user's machine meets it: installed into an empty dpkg
# root, run, removed, nothing left behind. Prints the package's name, size
# and Depends: line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/package"
"$root/scripts/deps.sh" package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTK_TESTS=OFF -DTK_BENCH=OFF -DTK_MAN_GZIP=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/tonekiln_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/tonekiln_*.deb)

check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
mkdir -p "$check/var/lib/dpkg/info" "$check/var/lib/dpkg/updates"
touch "$check/var/lib/dpkg/status"
# The libraries it depends on are the host's: the empty root has none.
dpkg=(dpkg --root="$check" --log=/dev/null --force-depends --force-not-root)
"${dpkg[@]}" -i "$deb" >"$check/dpkg.log" 2>&1 || { cat "$check/dpkg.log" >&2; exit 1; }
rm "$check/dpkg.log"
version=$("$check/usr/bin/tonekiln" --version)
[[ $version == "tonekiln "* ]] || { echo "tonekiln: --version printed \"$version\"" >&2; exit 1; }
echo "package: $deb"
echo "runs: $version"
echo "files: $(dpkg-deb -c "$deb" | grep -vc '/$')"
"${dpkg[@]}" -r tonekiln >/dev/null
left=$(cd "$check" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
if [ -n "$left" ]; then
  echo "tonekiln: dpkg -r left these behind:" >&2
  echo "$left" >&2
  exit 1
fi
echo "removed: nothing left"
echo "size: $(stat -c %s "$deb") bytes ($(dpkg-deb -f "$deb" Installed-Size) KiB installed)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
