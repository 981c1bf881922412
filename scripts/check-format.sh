#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what .clang-format writes, naming each such file.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "no C++ files"; exit 1; }
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/dev/null; then
  echo "These files are not as .clang-format writes them (./scripts/check-format.sh --fix formats them):"
  for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "  $f"
  done
  exit 1
fi
echo "format: ${#files[@]} C++ files as .clang-format writes them"
