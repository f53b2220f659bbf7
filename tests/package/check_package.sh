#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as a sysop would get it: the
# control fields, exactly the programs, manual pages, documents, completions and example
# systemd units in it (no test, demo or benchmark program), the unpacked programs running,
# both manual pages free of roff warnings and of mandoc's lint, lintian (pedantic and info
# tags included) with nothing to say, and the timer unit accepted by systemd-analyze where
# the machine has it. Run by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
failures=0
fail() { echo "package: FAILED: $*" >&2; failures=$((failures + 1)); }

# Manual pages first: they are checked even where a program is not built yet.
lint_page() {  # NAME, roff text on standard input
  local warnings
  warnings=$(groff -ww -z -man -Tutf8 2>&1 >/dev/null) || fail "$1: groff failed"
  [ -z "$warnings" ] || fail "$1: roff warnings: $warnings"
}
for page in docs/*.1; do
  lint_page "$page" <"$page"
  style=$(mandoc -Tlint -W style "$page" 2>&1) || fail "$page: mandoc -Tlint: $style"
  [ -z "$style" ] || fail "$page: mandoc -Tlint: $style"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
deb=$(bash scripts/package.sh 2>"$scratch/log" | tail -n 1) ||
  { cat "$scratch/log" >&2; fail "scripts/package.sh"; exit 1; }
version=$(sed -n 's/^project(offsweep VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
for page in docs/*.1; do  # the footer of every page names the version it describes
  grep -q "^\.TH .* \"offsweep $version\"" "$page" || fail "$page does not say offsweep $version"
done
[ "$(basename "$deb")" = "offsweep_${version}_${arch}.deb" ] || fail "file named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = offsweep ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
grep -q 'off-line files' <<<"$(field Description | head -n 1)" || fail "Description: $(field Description)"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for library in libc6 libstdc++6 libncursesw6; do  # computed from the programs by dpkg-shlibdeps
  grep -qxF "$library" <<<"$depends" || fail "Depends lacks $library: $(field Depends)"
done

# The store tool is in the package exactly when the tree builds it.
programs=(offsweep)
# (The target list is taken whole first: grep -q stops reading at the first match, and under
# pipefail the writer's SIGPIPE would fail the test.)
targets=$(ninja -C build-package -t targets all)
if grep -q '^offsweep-store:' <<<"$targets"; then
  programs+=(offsweep-store)
else
  echo "package: SKIPPED offsweep-store checks: this tree does not build offsweep-store yet"
fi
expected=()
for program in "${programs[@]}"; do
  expected+=("usr/bin/$program" "usr/share/man/man1/$program.1.gz")
done
for program in "${programs[@]}"; do
  expected+=("usr/share/bash-completion/completions/$program")
done
expected+=(usr/share/doc/offsweep/README.md usr/share/doc/offsweep/copyright
  usr/share/doc/offsweep/CHANGELOG.md usr/share/doc/offsweep/changelog.gz
  usr/share/doc/offsweep/examples/offsweep.service usr/share/doc/offsweep/examples/offsweep.timer)

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
contents=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$contents" = "$wanted" ] ||
  fail "contents differ from the expected list:$(diff <(echo "$wanted") <(echo "$contents") | sed 's/^/  /')"

for program in "${programs[@]}"; do
  page="$root/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || continue
  zcat "$page" | cmp -s - "docs/$program.1" || fail "$program.1.gz is not docs/$program.1"
  zcat "$page" | lint_page "$program.1.gz"
done

out=$("$root/usr/bin/offsweep" --version 2>&1) || fail "offsweep --version exited with $?"
[ "$(head -n 1 <<<"$out")" = "offsweep $version" ] || fail "offsweep --version printed: $out"
grep -q '^Copyright (C) ' <<<"$out" && grep -q '^License MIT' <<<"$out" ||
  fail "offsweep --version has no copyright and licence lines: $out"
if [[ " ${programs[*]} " == *" offsweep-store "* ]]; then
  out=$("$root/usr/bin/offsweep-store" --help 2>&1) || fail "offsweep-store --help exited with $?"
  grep -q 'offsweep-store' <<<"$out" || fail "offsweep-store --help printed: $out"
fi

# Debian's own check of the package, every tag level shown; it says nothing of a sound one.
tags=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" 2>&1 |
  grep -v '^running with root privileges is not recommended!$') || true
[ -z "$tags" ] || fail "lintian: $tags"

# The completions load into bash and complete the commands and options.
for program in "${programs[@]}"; do
  bash -n "$root/usr/share/bash-completion/completions/$program" ||
    fail "completion for $program does not parse"
done
# What bash offers for the last word of a command line, as readline hands it over: the line
# split into words at blanks and at '=' (COMP_WORDBREAKS).
completions() {
  bash -c '. /usr/share/bash-completion/bash_completion
    . "$1/usr/share/bash-completion/completions/$2"
    COMP_LINE=$3 COMP_POINT=${#3}
    read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
    [[ $COMP_LINE == *" " || $COMP_LINE == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "_${2//-/_}" "$2" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if ((${#COMPREPLY[@]} > 0)); then printf "%s " "${COMPREPLY[@]}"; fi' _ "$root" "$@"
}
if [ -f /usr/share/bash-completion/bash_completion ]; then
  # program | command line | what it completes to
  while IFS='|' read -r program line expected; do
    words=$(completions "$program" "$line") || fail "completion of '$line' failed"
    [ "$words" = "$expected" ] || fail "completion of '$line' gave '$words', not '$expected'"
  done <<'CASES'
offsweep|offsweep --su|--summary --summary= 
offsweep|offsweep --summary=|text json 
offsweep|offsweep --summary=j|json 
offsweep|offsweep --wait=|
offsweep-store|offsweep-store ch|check 
offsweep-store|offsweep-store dump --format=|tsv csv json 
offsweep-store|offsweep-store dump --format |tsv csv json 
offsweep-store|offsweep-store dump --key=|1 2 3 4 5 6 7 8 9 10 
offsweep-store|offsweep-store check --wait=|
CASES
else
  echo "package: SKIPPED completion cases: bash-completion is not installed"
fi

# The nightly timer as systemd reads it (the manual pages it names found in the package).
if command -v systemd-analyze >/dev/null; then
  out=$(MANPATH="$root/usr/share/man" systemd-analyze verify \
    "$root/usr/share/doc/offsweep/examples/offsweep.timer" 2>&1) ||
    fail "systemd-analyze verify offsweep.timer: $out"
else
  echo "package: SKIPPED systemd-analyze verify: not on this machine"
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "package: $(basename "$deb") built, unpacked and checked (${programs[*]}; manual pages and lintian clean)"
