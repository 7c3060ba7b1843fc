#!/usr/bin/env bash
# Every header of src/ begins, after "#pragma once", with a comment that
# says what the file is for; names the headers that do not.
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r -d '' header; do
  if ! awk 'NR == 1 && $0 != "#pragma once" { exit 1 }
            NR > 1 && /^$/ { next }
            NR > 1 { exit ($0 ~ /^\/\//) ? 0 : 1 }' "$header"; then
    echo "$header: no comment after #pragma once saying what the file is for" >&2
    missing=1
  fi
done < <(find src -name '*.h' -type f -print0 | sort -z)
exit "$missing"
