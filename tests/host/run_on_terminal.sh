#!/usr/bin/env bash
# Runs a command on a terminal of its own, made by script(1), with its output into a file that
# is shown afterwards (the terminal's own echo and control sequences left out); exits with the
# command's status. Under wine a program started so has a console, which one started from a
# pipe lacks.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
command=$(printf '%q ' "$@")
script -qefc "$command >$(printf '%q' "$log") 2>&1" /dev/null </dev/null >/dev/null
status=$?
cat "$log"
exit "$status"
