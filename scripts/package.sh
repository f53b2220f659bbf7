#!/usr/bin/env bash
# Builds the Debian package offsweep_<version>_<arch>.deb from a Release build in
# build-package/ of only what it holds (the programs and their manual pages), and prints the
# package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-package
# CPack installs without building everything first; only what is installed is built.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFFSWEEP_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target offsweep_installed >/dev/null
rm -f "$dir"/offsweep_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/offsweep_*.deb
