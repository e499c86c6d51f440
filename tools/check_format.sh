#!/usr/bin/env bash
# Fails on a C++ file of src, tests, bench or fuzz that clang-format-14 would change: the tree
# keeps one format (.clang-format at the root). Run `clang-format-14 -i FILE` to mend one.
set -uo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if ! clang-format-14 --dry-run --Werror "${files[@]}"; then
  echo "check_format: the files above are not formatted; run clang-format-14 -i on them" >&2
  exit 1
fi
echo "check_format: ok (${#files[@]} files)"
