#!/usr/bin/env bash
# Builds the suite with gcov's counters in build-coverage/ (a Debug build, no LTO), runs it,
# and prints the line and branch coverage of the product's folders, each folder on a line of
# its own and the product as a whole (tests, the test kit, fuzz targets and benchmarks are
# left out). Branches are counted without those of exceptions, which the product never
# throws. JOBS (default 4) is the build's and the test run's parallelism; a failing test
# still gives its figures, and the exit status is the test run's.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-4}

scripts/install-deps.sh gcovr

cmake -S . -B build-coverage -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOFFSWEEP_COVERAGE=ON >/dev/null
cmake --build build-coverage -j "$jobs"
find build-coverage -name '*.gcda' -delete
# The test that runs the program as another user is left out: that user cannot write the
# counts into the build directory, and the counter library says so on the standard error the
# test compares.
status=0
(cd build-coverage && ctest -j "$jobs" --output-on-failure \
  -E '^OpenReasonsTest\.EachKindOfUnopenableStoreIsExplainedOnStandardError$' \
  >ctest.log 2>&1) || status=$?
tail -3 build-coverage/ctest.log

folders=(platform ems engine filelist cli sweep tools)
filters=()
for folder in "${folders[@]}"; do filters+=(--filter "$PWD/$folder/"); done
gcovr --root . --object-directory build-coverage "${filters[@]}" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --json build-coverage/coverage.json --html-details build-coverage/coverage.html \
  --txt build-coverage/coverage.txt >/dev/null
# One line per folder from the per-file figures.
python3 - build-coverage/coverage.json "${folders[@]}" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
totals = {f: [0, 0, 0, 0] for f in sys.argv[2:]}
for entry in data["files"]:
    folder = entry["file"].split("/")[0]
    if folder not in totals:
        continue
    t = totals[folder]
    for line in entry["lines"]:
        if line.get("gcovr/noncode"):
            continue
        t[0] += 1
        t[1] += line["count"] > 0
        for branch in line.get("branches", []):
            t[2] += 1
            t[3] += branch["count"] > 0
def pct(hit, all_):
    return f"{100.0 * hit / all_:5.1f}%" if all_ else "    -"
print(f"{'folder':10} {'lines':>16} {'branches':>16}")
whole = [0, 0, 0, 0]
for folder, t in totals.items():
    whole = [a + b for a, b in zip(whole, t)]
    print(f"{folder:10} {pct(t[1], t[0])} {t[1]:>5}/{t[0]:<5} {pct(t[3], t[2])} {t[3]:>5}/{t[2]:<5}")
print(f"{'all':10} {pct(whole[1], whole[0])} {whole[1]:>5}/{whole[0]:<5} "
      f"{pct(whole[3], whole[2])} {whole[3]:>5}/{whole[2]:<5}")
PY
echo "report: build-coverage/coverage.html (per file: build-coverage/coverage.txt)"
exit "$status"
