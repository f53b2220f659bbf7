#!/usr/bin/env bash
# Builds the Debian package offsweep_<version>_<arch>.deb from a Release build in
# build-package/ of only what it holds (the programs and their manual pages), and prints the
# package's path. `scripts/package.sh arm64` builds the arm64 package instead, cross-built in
# build-package-arm64/ (scripts/install-cross-deps.sh installs the cross compilers and the
# arm64 libraries). `scripts/package.sh windows` builds the Windows zip
# offsweep-<version>-windows-x86_64.zip in build-package-windows/: one folder, offsweep, of
# both programs (static, so that no DLL has to be found), README.md, LICENSE, CHANGELOG.md and
# the manual pages as text, all text with CR LF line ends.
# It says what it builds; the tools' own output goes to package.log in the build directory,
# and is shown only when a step fails.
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
mkdir -p "$dir"
log="$dir/package.log"
: >"$log"
# Runs one step with its output in the log; a failure shows the log's end and where it is.
step() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$0: failed: $* (the whole output is in $log)" >&2
    exit 1
  fi
}
version=$(sed -n 's/^project(offsweep VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
case "${1:-}" in
  "") what="the Debian package of offsweep $version for $(dpkg --print-architecture)" ;;
  arm64) what="the Debian package of offsweep $version for arm64 (cross-built)" ;;
  windows) what="the Windows zip of offsweep $version (cross-built)" ;;
esac
echo "building $what in $dir/ (a Release build of the programs; a few minutes)"
# CPack installs without building everything first; only what is installed is built.
step cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFFSWEEP_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${cross[@]}"
if [ "${1:-}" != windows ]; then
  step cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target offsweep_installed
  rm -f "$dir"/offsweep_*.deb
  step cpack -G DEB -B "$PWD/$dir" --config "$dir/CPackConfig.cmake"
  ls "$PWD/$dir"/offsweep_*.deb
  exit 0
fi

# The zip holds one folder, offsweep, so that unpacked into C:\ it gives the C:\offsweep\ that
# README.md names. The manual pages are rendered as plain text (no overstrike), which any
# Windows editor shows; every text file has CR LF line ends, as Notepad and type expect.
step cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target offsweep offsweep-store
name="offsweep-$version-windows-x86_64"
folder=offsweep
stage="$dir/stage/$folder"
rm -rf "$dir/stage" "$dir/$name.zip"
mkdir -p "$stage"
with_crlf() { sed -e 's/\r*$/\r/' "$1" >"$2"; }
for program in offsweep offsweep-store; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$dir/$program.exe"
  MANWIDTH=80 mandoc -T utf8 -O width=78 "docs/$program.1" | col -bx >"$dir/stage/$program.txt"
  with_crlf "$dir/stage/$program.txt" "$stage/$program.txt"
  rm "$dir/stage/$program.txt"
done
with_crlf README.md "$stage/README.md"
with_crlf CHANGELOG.md "$stage/CHANGELOG.md"
with_crlf LICENSE "$stage/LICENSE.txt"
(cd "$dir/stage" && TZ=UTC zip -q -X -r "../$name.zip" "$folder")

# What a Windows user meets: one folder, the one the README's commands name, and no text file
# with a bare LF.
if zipinfo -1 "$dir/$name.zip" | grep -qv "^$folder/"; then
  echo "package.sh: the zip holds more than the folder $folder" >&2
  exit 1
fi
if ! grep -qF 'C:\offsweep\offsweep.exe' README.md; then
  echo "package.sh: README.md does not name C:\offsweep\offsweep.exe, the path the zip gives" >&2
  exit 1
fi
for text in "$stage"/*.txt "$stage"/*.md; do
  if grep -q $'[^\r]$\|^$' "$text"; then
    echo "package.sh: $text has a line without CR LF" >&2
    exit 1
  fi
done
ls "$PWD/$dir/$name.zip"
