#!/usr/bin/env bash
# Builds and runs every test: the normal build (warnings fatal) and the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer), then builds the Debian package in Release
# and checks it, after the formatting check. JOBS sets the parallel jobs (default: all
# processors); OFFSWEEP_FORMAT_CHECK=enforce makes a file that differs from .clang-format fail.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
# The C++ files against .clang-format. Until the tree has been formatted once, the check only
# counts the files that differ; with "enforce" a differing file fails the run.
format_check=${OFFSWEEP_FORMAT_CHECK:-report}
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
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
JOBS=$jobs bash tests/package/check_package.sh
