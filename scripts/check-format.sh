#!/usr/bin/env bash
# Checks that every C++ file git tracks is formatted as .clang-format says, with clang-format
# 14 (Debian's clang-format-14; another major version formats some constructs otherwise, so
# the check names the one version and refuses to run on another).
#
#   scripts/check-format.sh            lists the files that differ; fails when any does
#   scripts/check-format.sh --report   counts them, and exits 0 all the same
#   scripts/check-format.sh --fix      formats every tracked C++ file in place
#
# CLANG_FORMAT names another binary of version 14.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=check
case "${1:-}" in
  "") ;;
  --report) mode=report ;;
  --fix) mode=fix ;;
  *) echo "usage: $0 [--report | --fix]" >&2; exit 2 ;;
esac
formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter not found (scripts/install-deps.sh installs clang-format-14)" >&2
  exit 2
fi
version=$("$formatter" --version | head -n 1)
if ! grep -Eq 'version 14\.' <<<"$version"; then
  echo "check-format: $formatter is not clang-format 14: $version" >&2
  exit 2
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "$mode" = fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i --style=file
  exit 0
fi
differing=()
for file in "${files[@]}"; do
  if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then differing+=("$file"); fi
done
if [ ${#differing[@]} -eq 0 ]; then
  echo "check-format: all ${#files[@]} C++ files are formatted"
  exit 0
fi
[ "$mode" = check ] && printf 'check-format: differs from .clang-format: %s\n' "${differing[@]}"
echo "check-format: ${#differing[@]} of ${#files[@]} C++ files differ" \
  "(scripts/check-format.sh --fix formats them)"
[ "$mode" = report ] && exit 0
exit 1
