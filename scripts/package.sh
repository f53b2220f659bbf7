#!/usr/bin/env bash
# Builds the Debian package offsweep_<version>_<arch>.deb from a Release build in
# build-package/ (only the programs: no tests) and prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFFSWEEP_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" >/dev/null
rm -f "$dir"/offsweep_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/offsweep_*.deb
