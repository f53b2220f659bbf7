#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging need, and any named as
# arguments (scripts/fuzz.sh names clang's, scripts/install-cross-deps.sh a cross target's),
# only those that are missing (dpkg-dev: dpkg-shlibdeps for the package's Depends; groff-base
# and mandoc: the man page lint; lintian: the package's check; python3: the tests that read
# the store tool's formats and the build's compile commands; clang-format-14: the formatting
# check, of the one version whose output it checks against).
#
# Another package manager may hold the package lock, as a fresh machine's automatic upgrades
# do for some minutes after boot. Then apt-get is retried every 10 seconds, for at most
# OFFSWEEP_APT_WAIT seconds (default 900, a quarter of an hour), and the script says what it
# waits for; a failure that is not the lock fails at once.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libncurses-dev tmux dpkg-dev groff-base mandoc lintian python3 clang-format-14 "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
wait_limit=${OFFSWEEP_APT_WAIT:-900}
deadline=$((SECONDS + wait_limit))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# Runs apt-get with the given arguments; while it fails only because the lock is held, waits
# and runs it again until the deadline.
apt_get_waiting() {
  local remaining
  while :; do
    remaining=$((deadline - SECONDS))
    [ "$remaining" -gt 0 ] || remaining=0
    # DPkg::Lock::Timeout makes apt itself wait for dpkg's lock; the lists lock of an update
    # has no such wait, hence the loop.
    if DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -q \
      -o DPkg::Lock::Timeout="$remaining" "$@" 2> >(tee "$errors" >&2); then
      return 0
    fi
    wait # for tee, so that $errors is complete
    if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire' "$errors" ||
      [ "$SECONDS" -ge "$deadline" ]; then
      return 1
    fi
    echo "waiting for another package manager to release its lock" \
      "(at most $((deadline - SECONDS)) more seconds; OFFSWEEP_APT_WAIT sets the limit)" >&2
    sleep 10
  done
}

echo "installing: ${missing[*]}"
apt_get_waiting update
apt_get_waiting install -y "${missing[@]}"
