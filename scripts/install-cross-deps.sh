#!/usr/bin/env bash
# Installs what building and testing for another target needs, only what is missing:
#   scripts/install-cross-deps.sh arm64    the aarch64 compilers, qemu-user and Debian's arm64
#                                           builds of the libraries (multiarch)
#   scripts/install-cross-deps.sh windows  the mingw-w64 compilers (POSIX thread model), wine
#                                           and GoogleTest's sources (built for Windows)
# with the native build's packages, through scripts/install-deps.sh (which waits for a package
# lock held by another package manager, OFFSWEEP_APT_WAIT seconds at most).
set -euo pipefail
cd "$(dirname "$0")/.."
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
case "${1:-}" in
  arm64)
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      "${sudo_cmd[@]}" dpkg --add-architecture arm64
    fi
    packages=(g++-aarch64-linux-gnu qemu-user libstdc++6:arm64 libncurses-dev:arm64
      libgtest-dev:arm64 libgmock-dev:arm64)
    ;;
  windows)
    packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest zip)
    ;;
  *) echo "usage: $0 arm64|windows" >&2; exit 2 ;;
esac
# The same installer as the native build's, so that it too waits for the package lock.
scripts/install-deps.sh "${packages[@]}"
