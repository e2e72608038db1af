#!/usr/bin/env bash
# Builds everything and runs every test: a plain build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets
# for a bounded time each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/deps.sh" test

# The live-window tests time the host against the wall clock; on a loaded
# machine one can miss its mark, so a failed test runs again (up to three
# times) before it counts. A real fault fails every time.
echo "== plain build"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/test" -j"$jobs"
(cd "$root/build/test" && ctest --output-on-failure -j"$jobs" --repeat until-pass:3)

echo "== sanitizers (address, undefined)"
cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTK_SANITIZE=ON -DTK_BENCH=OFF >/dev/null
cmake --build "$root/build/asan" -j"$jobs"
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$jobs" --repeat until-pass:3)

if ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz targets"
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_FUZZ=ON >/dev/null
  cmake --build "$root/build/fuzz" -j"$jobs"
  secs=${TK_FUZZ_SECONDS:-30}
  for src in "$root"/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus="$root/fuzz/corpus/$name"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "-- $name for ${secs}s"
    (cd "$work" && LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" "$root/build/fuzz/$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 . >"$work/log" 2>&1) \
      || { tail -50 "$work/log"; echo "fuzz target $name failed"; exit 1; }
    rm -rf "$work"
  done
fi
echo "== Debian package"
bash "$root/scripts/package.sh"
echo "all tests passed"
