#!/usr/bin/env bash
# Builds Tonekiln (when needed) and starts it in a window with sound.
# Every argument goes to the launcher: machine options, then the editor's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTK_TESTS=OFF -DTK_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target tonekiln -j"$(nproc)" >/dev/null
exec "$root/build/release/tonekiln" "$@"
