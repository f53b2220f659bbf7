#!/usr/bin/env bash
# Builds and runs every test: the normal build (warnings fatal) and the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer), then builds the Debian package in Release
# and checks it, after the formatting check (a C++ file that differs from .clang-format fails
# the run; OFFSWEEP_FORMAT_CHECK=report only counts them). JOBS sets the parallel jobs
# (default: all processors).
#   scripts/test.sh --quick   for the edit-compile-test loop: both builds and their tests,
#                             except the power-cut cases (label long); no package check
set -euo pipefail
cd "$(dirname "$0")/.."
select=()
quick=0
case "${1:-}" in
  "") ;;
  --quick)
    quick=1
    select=(-LE '^long$')
    ;;
  *)
    echo "usage: $0 [--quick]" >&2
    exit 2
    ;;
esac
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
# The C++ files against .clang-format: a file that differs fails the run, unless "report" asks
# only to count them (for a tree in the middle of a change).
format_check=${OFFSWEEP_FORMAT_CHECK:-enforce}
if [ "$format_check" = enforce ]; then
  scripts/check-format.sh
else
  scripts/check-format.sh --report
fi
for config in build:RelWithDebInfo:OFF build-asan:Debug:ON; do
  IFS=: read -r dir type sanitize <<<"$config"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DOFFSWEEP_WERROR=ON \
    -DOFFSWEEP_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${select[@]}"
done
if [ "$quick" = 1 ]; then
  echo "test: quick run; the power-cut cases (label long) and the package check were left out"
  exit 0
fi
JOBS=$jobs bash tests/package/check_package.sh
