#!/usr/bin/env bash
# The C++ sources follow the repository's .clang-format; lists the files that do not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if ! report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 8 clang-format-14 --dry-run --Werror 2>&1); then
  echo "Nicht nach .clang-format formatiert (clang-format-14 -i DATEI):" >&2
  printf '%s\n' "$report" | grep -oE '^[^:]+\.(cpp|h):' | sort -u | sed 's/:$//; s/^/  /' >&2
  exit 1
fi
echo "Formatierung geprüft: ${#files[@]} Dateien."
