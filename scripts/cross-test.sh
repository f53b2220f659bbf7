#!/usr/bin/env bash
# Cross-builds the programs and the whole test suite for another target and runs the suite
# there through an emulator, ending with CTest's summary:
#   scripts/cross-test.sh arm64     64-bit ARM Linux, under qemu-aarch64 (build-arm64/)
#   scripts/cross-test.sh windows   64-bit Windows (mingw-w64), under wine (build-windows/,
#                                   with its own wine prefix in build-windows/wineprefix)
# Installs the cross compilers, the emulator and the target's libraries when they are missing
# (scripts/install-cross-deps.sh).
# JOBS sets the parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
jobs=${JOBS:-$(nproc)}

case "$target" in
  arm64)
    scripts/install-deps.sh
    scripts/install-cross-deps.sh arm64
    dir=build-arm64
    toolchain=cmake/aarch64-linux-gnu.cmake
    ;;
  windows)
    scripts/install-deps.sh
    scripts/install-cross-deps.sh windows
    dir=build-windows
    toolchain=cmake/x86_64-w64-mingw32.cmake
    # wine's own diagnostics stay out of the programs' output; the prefix is made once (its
    # first start takes several seconds) and belongs to this build alone.
    export WINEDEBUG=-all WINEPREFIX="$PWD/$dir/wineprefix"
    mkdir -p "$dir"
    # The first start may answer with a failure although it made the prefix (a part of it that
    # a 64-bit-only wine lacks), and wine's server writes the prefix's registry only as it
    # ends: it is waited for, and what counts is that the prefix is there afterwards.
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "making the wine prefix $WINEPREFIX"
      wineboot -i >"$dir/wineboot.log" 2>&1 || true
      wineserver -w >>"$dir/wineboot.log" 2>&1 || true
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "cross-test: wine could not make its prefix:" >&2
        cat "$dir/wineboot.log" >&2
        exit 1
      fi
    fi
    # wine's server and its services start with the first Windows program and outlive it,
    # holding that program's output open, so that CTest would see no test end before the last
    # one. Started here first, with no test's output, they leave each test to end with its
    # program; they are stopped when the script ends.
    wineserver -p >/dev/null 2>&1 || true
    wineboot >/dev/null 2>&1 || true
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    ;;
  *)
    echo "usage: $0 arm64|windows" >&2
    exit 2
    ;;
esac

# The suite itself, cross-built and run under the emulator. The tests that fork (to start the
# program, or death tests) skip there with their reason, since the emulator's forked children
# never run on. Under wine the power-cut cases (label "long") take about twenty times as long
# as natively, some ten minutes each; they are built, and run when CROSS_LONG=1 asks for them.
# Their write order and recovery are the same code on every host, and the native, sanitizer
# and arm64 suites run them in full.
status=0
cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFFSWEEP_WERROR=ON >/dev/null
cmake --build "$dir" -j "$jobs"
select=()
if [ "$target" = windows ] && [ "${CROSS_LONG:-0}" != 1 ]; then
  select=(-LE '^long$')
  echo "cross-test: the power-cut cases (label long) are left out under wine; CROSS_LONG=1 runs them"
fi
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${select[@]}" || status=1
# A suite may be a single CTest test on the target: the cases skipped inside, with why.
echo "Skipped cases of the in-process suites, with their reasons:"
awk -f scripts/skipped_tests.awk "$dir/Testing/Temporary/LastTest.log"

# The suites that start the programs (end to end, the store tool), from the native build
# (build/, as scripts/test.sh makes it; only what these suites need is built when it is not
# there yet) with OFFSWEEP_PROGRAMS_UNDER_TEST naming the cross-built programs' launchers, so
# that its tests run them through the emulator; then the check that the programs of both
# builds give the same results on the same stores.
native=build
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFFSWEEP_WERROR=ON \
  -DOFFSWEEP_SANITIZE=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target e2e_tests tools_tests offsweep-demo
OFFSWEEP_PROGRAMS_UNDER_TEST="$PWD/$dir/emulated" \
  ctest --test-dir "$native" --output-on-failure -j "$jobs" -L '^(e2e|tools)$' || status=1
bash tests/cross/same_results.sh "$native" "$target:$PWD/$dir" || status=1
exit "$status"
