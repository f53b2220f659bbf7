#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging need, and any named as
# arguments (scripts/fuzz.sh names clang's), only those that are missing (dpkg-dev:
# dpkg-shlibdeps for the package's Depends; groff-base and mandoc: the man page lint; lintian:
# the package's check; python3: the tests that read the store tool's formats and the
# build's compile commands; clang-format-14: the formatting check, of the one version whose
# output it checks against).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libncurses-dev tmux dpkg-dev groff-base mandoc lintian python3 clang-format-14 "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
