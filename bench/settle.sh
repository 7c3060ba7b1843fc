#!/usr/bin/env bash
# bench/settle.sh BUILD_DIR FILE...
#
# Runs the fix on its own output until the copy stops changing, for each
# FILE with /f and with /f /p, and prints how many rounds each needs: a
# repair that the next round undoes or redoes shows as a cycle. At most
# SETTLE_ROUNDS rounds (default 10).
set -u
build_dir=${1:?usage: bench/settle.sh BUILD_DIR FILE...}
shift
tool=$build_dir/bin/icaddlint
rounds=${SETTLE_ROUNDS:-10}
[ -x "$tool" ] || { echo "settle.sh: no $tool" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/icaddlint-settle.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

printf '%-28s %-8s %s\n' "file" "options" "result"
for file in "$@"; do
  for options in "/f" "/f /p"; do
    cp "$file" "$work/round0"
    declare -A seen=()
    seen[$(sha1sum <"$work/round0" | cut -c1-40)]=0
    result="does not settle within $rounds rounds"
    for ((n = 1; n <= rounds; ++n)); do
      # shellcheck disable=SC2086
      "$tool" "$work/round$((n - 1))" "$work/round$n" "$work/report" $options >/dev/null 2>&1
      errors=$("$tool" "$work/round$n" 2>/dev/null | sed -n 's/.*TOTAL ERRORS DETECTED = //p' | tr -d '\r')
      sum=$(sha1sum <"$work/round$n" | cut -c1-40)
      if cmp -s "$work/round$((n - 1))" "$work/round$n"; then
        result="settled: round $n changes nothing (rounds 1-$((n - 1)) changed it; $errors errors left)"
        break
      fi
      if [ -n "${seen[$sum]+x}" ]; then
        result="cycle: round $n gives round ${seen[$sum]} again"
        break
      fi
      seen[$sum]=$n
    done
    unset seen
    printf '%-28s %-8s %s\n' "$(basename "$file")" "$options" "$result"
  done
done
