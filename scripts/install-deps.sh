#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging need, and any named as
# arguments (scripts/fuzz.sh names clang's), only those that are missing (dpkg-dev:
# dpkg-shlibdeps for the package's Depends; groff-base and mandoc: the man page lint; lintian:
# the package's check; python3: the tests that read the store tool's formats and the
# build's compile commands).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libncurses-dev tmux dpkg-dev groff-base mandoc lintian python3 "$@")
exec "$(dirname "$0")/install-missing.sh" "${packages[@]}"
