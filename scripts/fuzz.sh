#!/usr/bin/env bash
# Builds the fuzz targets (clang++, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each for SECONDS (default 60), starting from its kept corpus in
# fuzz/corpus/TARGET (new inputs go to build-fuzz/corpus/TARGET, findings to
# build-fuzz/findings/TARGET), all three at once. FUZZ_FORK=N runs N worker processes per target.
# Ends with "N passed, M failed" (targets without and with findings); exit 0 only when
# nothing was found. JOBS sets the parallel jobs of the build (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
fork=${FUZZ_FORK:-0}
jobs=${JOBS:-$(nproc)}

scripts/install-deps.sh clang libclang-rt-dev

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOFFSWEEP_SANITIZE=ON -DOFFSWEEP_FUZZ=ON -DOFFSWEEP_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

# The largest input each target is given: four small files; a save file; a recipe.
declare -A max_len=([whole_run]=65536 [replay]=8192 [recipe]=512)
# Allocation stacks and the fill of new blocks are left out for speed; rerun a finding for
# the whole report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16}
# The targets run side by side (each with FUZZ_FORK workers when set), so the run takes
# SECONDS plus the build, not three times SECONDS.
run_target() {
  local target=$1
  rm -rf "build-fuzz/findings/$target"
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
    -max_len="${max_len[$target]}" -artifact_prefix="build-fuzz/findings/$target/"
    -print_final_stats=1)
  [ "$fork" -gt 0 ] && options+=(-fork="$fork")
  local status=0
  "build-fuzz/fuzz-$target" "${options[@]}" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
    >"build-fuzz/fuzz-$target.log" 2>&1 || status=$?
  echo "$status" >"build-fuzz/fuzz-$target.status"
}
targets=(whole_run replay recipe)
for target in "${targets[@]}"; do
  echo "fuzzing $target for ${seconds}s (log: build-fuzz/fuzz-$target.log)"
  run_target "$target" &
done
wait
passed=0
failed=0
for target in "${targets[@]}"; do
  log="build-fuzz/fuzz-$target.log"
  status=$(cat "build-fuzz/fuzz-$target.status")
  echo "$target:"
  grep -E "^#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|stat::average_exec_per_sec" "$log" |
    tail -3 || true
  if [ "$status" -eq 0 ] && [ -z "$(ls -A "build-fuzz/findings/$target")" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    grep -E "FINDING|ERROR|SUMMARY" "$log" | head -5 || true
    echo "$target: finding(s) in build-fuzz/findings/$target"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
