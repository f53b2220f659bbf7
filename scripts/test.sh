#!/usr/bin/env bash
# Builds and runs every test: the normal build (warnings fatal) and the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer), then builds the Debian package in Release
# and checks it. JOBS sets the parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
for config in build:RelWithDebInfo:OFF build-asan:Debug:ON; do
  IFS=: read -r dir type sanitize <<<"$config"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DOFFSWEEP_WERROR=ON \
    -DOFFSWEEP_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
JOBS=$jobs bash tests/package/check_package.sh
