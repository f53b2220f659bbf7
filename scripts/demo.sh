#!/usr/bin/env bash
# Builds offsweep, offsweep-store and offsweep-demo in build-demo/ (apart from the test
# command's build/, so that neither rebuilds the other's), writes a demo file list (a few thousand entries in a
# dozen areas) into demo/, and runs offsweep on it. Run it again for a fresh demo store.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFFSWEEP_TESTS=OFF >/dev/null
cmake --build build-demo -j "${JOBS:-$(nproc)}" --target offsweep offsweep-store offsweep-demo
rm -rf demo
build-demo/offsweep-demo --entries 3000 --areas 12 demo
cd demo/STORE
marks() { { grep -ao '< OFFFLINE >' ALLFILES.DAT || true; } | wc -l; }
before=$(marks)
../../build-demo/offsweep
echo
echo "descriptions marked off line: $before before the run, $(marks) after (demo/STORE/ALLFILES.DAT)"
echo "(an off-line entry whose name repeats the one just before it is passed over, unmarked)"
