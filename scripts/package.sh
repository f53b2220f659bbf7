#!/usr/bin/env bash
# Builds the Debian package offsweep_<version>_<arch>.deb from a Release build in
# build-package/ of only what it holds (the programs and their manual pages), and prints the
# package's path. `scripts/package.sh arm64` builds the arm64 package instead, cross-built in
# build-package-arm64/ (scripts/install-cross-deps.sh installs the cross compilers and the
# arm64 libraries). `scripts/package.sh windows` builds the Windows zip
# offsweep-<version>-windows-x86_64.zip in build-package-windows/: both programs (static, so
# that no DLL has to be found), README.md, LICENSE, CHANGELOG.md and the manual pages as text.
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
  windows)
    scripts/install-cross-deps.sh windows
    dir=build-package-windows
    cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake)
    ;;
  *) echo "usage: $0 [arm64|windows]" >&2; exit 2 ;;
esac
# CPack installs without building everything first; only what is installed is built.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFFSWEEP_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${cross[@]}" >/dev/null
if [ "${1:-}" != windows ]; then
  cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target offsweep_installed >/dev/null
  rm -f "$dir"/offsweep_*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
  ls "$PWD/$dir"/offsweep_*.deb
  exit 0
fi

# The zip holds one directory of the package's name. The manual pages are rendered as plain
# text (no overstrike), which any Windows editor shows.
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target offsweep offsweep-store >/dev/null
version=$(sed -n 's/^project(offsweep VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="offsweep-$version-windows-x86_64"
stage="$dir/stage/$name"
rm -rf "$dir/stage" "$dir/$name.zip"
mkdir -p "$stage"
for program in offsweep offsweep-store; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$dir/$program.exe"
  MANWIDTH=80 mandoc -T utf8 -O width=78 "docs/$program.1" | col -bx >"$stage/$program.txt"
done
cp README.md CHANGELOG.md "$stage/"
cp LICENSE "$stage/LICENSE.txt"
(cd "$dir/stage" && TZ=UTC zip -q -X -r "../$name.zip" "$name")
ls "$PWD/$dir/$name.zip"
