#!/usr/bin/env bash
# Builds the Debian package offsweep_<version>_<arch>.deb from a Release build in
# build-package/ of only what it holds (the programs and their manual pages), and prints the
# package's path. `scripts/package.sh arm64` builds the arm64 package instead, cross-built in
# build-package-arm64/ (scripts/install-cross-deps.sh installs the cross compilers and the
# arm64 libraries).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-package
cross=()
case "${1:-}" in
  "") ;;
  arm64)
    scripts/install-cross-deps.sh arm64
    dir=build-package-arm64
    cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
    ;;
  *) echo "usage: $0 [arm64]" >&2; exit 2 ;;
esac
# CPack installs without building everything first; only what is installed is built.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFFSWEEP_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${cross[@]}" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target offsweep_installed >/dev/null
rm -f "$dir"/offsweep_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/offsweep_*.deb
