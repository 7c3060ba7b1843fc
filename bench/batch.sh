#!/usr/bin/env bash
# bench/batch.sh [BUILD_DIR] [FILES] [KB]
#
# Times icaddlint over many small files (default 2,000 files of 20 KB): one
# process per file, xargs -P 5, the modern form in one process with -j 1,
# with the default jobs and with 2, 4 and 8, xmllint over the same files as
# XML in one process (when installed), the check of all of them as one file,
# and a fix of all of them with --output-dir; then the machine's floors
# (bench_files): reading every file with one thread and with all, and making
# a copy of each in a new folder. Prints a table of median times. Builds
# nothing: BUILD_DIR (default build) must hold bin/icaddlint,
# bin/bench_generate, bin/bench_measure and bin/bench_files. Settings from
# the environment: BENCH_RUNS (runs per row, default 5), BENCH_TIMEOUT
# (seconds one run may take, default 300).
set -u

build_dir=${1:-build}
files=${2:-2000}
kb=${3:-20}
runs=${BENCH_RUNS:-5}
timeout=${BENCH_TIMEOUT:-300}

die() {
  echo "batch.sh: $*" >&2
  exit 1
}

[[ $files =~ ^[1-9][0-9]*$ ]] || die "FILES must be a positive number"
[[ $kb =~ ^[1-9][0-9]*$ ]] || die "KB must be a positive number"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"
[ -d "$build_dir" ] || die "no build directory $build_dir"
build_dir=$(cd "$build_dir" && pwd)
bin=$build_dir/bin
for program in icaddlint bench_generate bench_measure bench_files; do
  [ -x "$bin/$program" ] || die "$bin/$program is missing: build the project and the bench targets first"
done
icaddlint=$bin/icaddlint
xmllint=$(command -v xmllint || true)

work=$(mktemp -d "${TMPDIR:-/tmp}/icaddlint-batch.XXXXXX") || die "cannot make a temporary directory"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cd "$work" || die "cannot enter $work"

# Each file a small book of its own (with the book's rare faults), and its
# XML twin, so that every file is complete and the XML well formed.
echo "Generating $files files of about $kb KB in $work ..." >&2
mkdir -p files xml
mb=$(awk -v kb="$kb" 'BEGIN { printf "%.3f", kb / 1000 }')
for ((k = 0; k < files; k++)); do
  name=$(printf 'f%05d' "$k")
  "$bin/bench_generate" "$mb" "files/$name.txt" --xml "xml/$name.xml" --seed "$((k + 1))" ||
    die "bench_generate failed"
done
cat files/*.txt >all.txt
sync

# The commands, in table order. A shell loops over the files where a user's
# shell would.
labels=() commands=()
add() {
  labels+=("$1")
  shift
  commands+=("$(printf '%q ' "$@")")
}
add "one process per file" bash -c 'for f in files/*.txt; do "$0" "$f" >/dev/null; done' "$icaddlint"
add "xargs -P 5" bash -c 'printf "%s\0" files/*.txt | xargs -0 -n 1 -P 5 "$0" >/dev/null' "$icaddlint"
add "--check -j 1" "$icaddlint" --check -j 1 --format=gnu --report=report-1.txt -r files
add "--check (default -j)" "$icaddlint" --check --format=gnu --report=report-j.txt -r files
# The curve between them, up to the machine's processors.
for jobs in 2 4 8; do
  [ "$jobs" -lt "$(nproc)" ] &&
    add "--check -j $jobs" "$icaddlint" --check -j "$jobs" --format=gnu --report="report-$jobs.txt" -r files
done
if [ -n "$xmllint" ]; then
  add "xmllint --stream" bash -c '"$0" --noout --stream xml/*.xml' "$xmllint"
else
  echo "Skipping xmllint: not installed" >&2
fi
add "check all.txt" "$icaddlint" all.txt report-all.txt
add "--fix --output-dir" "$icaddlint" --fix --output-dir=fixed --format=gnu --report=report-fix.txt -r files
# The machine's floors: the reading alone, on one thread and on all, and the
# making of a copy of each file in a new folder (four threads, the fastest
# found for making files in one folder).
add "bare reads, 1 thread" "$bin/bench_files" read 1 files
add "bare reads, all CPUs" "$bin/bench_files" read "$(nproc)" files
add "bare copies" "$bin/bench_files" copy 4 files fixed

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

times=()
declare -A medians
for ((round = 1; round <= runs; round++)); do
  echo "Round $round of $runs ..." >&2
  for ((i = 0; i < ${#labels[@]}; i++)); do
    rm -f result.txt
    eval "set -- ${commands[i]}"
    "$bin/bench_measure" result.txt "$timeout" "$@" >/dev/null 2>"stderr-$i.txt"
    # The copies go, and the disk takes their removal, before the next run,
    # so that no run is timed while the kernel writes out the last one's.
    if [ -d fixed ]; then
      rm -rf fixed
      sync
    fi
    read -r seconds _ status <result.txt || status=none
    case $status in
      # 1: findings; 123: xargs saying that some run had findings.
      exit:0 | exit:1 | exit:123) times[i]="${times[i]:-} $seconds" ;;
      *) echo "${labels[i]}: $status" >&2; head -n 3 "stderr-$i.txt" >&2 ;;
    esac
  done
done

total_mb=$(awk -v b="$(stat -c %s all.txt)" 'BEGIN { printf "%.2f", b / 1e6 }')
cpu=$(grep -m1 -E '^(model name|Hardware|cpu model)' /proc/cpuinfo 2>/dev/null | sed 's/^[^:]*: *//')
echo
echo "Machine: $(nproc) CPUs, ${cpu:-unknown CPU}, $(uname -sm)"
echo "$files files, $total_mb MB in all; runs per row: $runs (median shown)"
echo
printf '%-24s %10s %12s %9s\n' "Row" "Median s" "ms per file" "MB/s"
for ((i = 0; i < ${#labels[@]}; i++)); do
  if [ -z "${times[i]:-}" ]; then
    printf '%-24s %10s\n' "${labels[i]}" "FAILED"
    continue
  fi
  # shellcheck disable=SC2086 # the times are separate words
  m=$(median ${times[i]})
  medians[${labels[i]}]=$m
  awk -v l="${labels[i]}" -v s="$m" -v n="$files" -v mb="$total_mb" \
    'BEGIN { printf "%-24s %10.4f %12.4f %9.1f\n", l, s, s * 1000 / n, (s > 0 ? mb / s : 0) }'
done

# What more threads gain, beside what they gain the bare reading of the same
# files, and the fix against the check and against the bare copies.
ratio() {
  local a=${medians[$1]:-} b=${medians[$2]:-}
  [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "-" }' ||
    echo "-"
}
echo
echo "Speed-up of all CPUs over one thread: icaddlint $(ratio "--check -j 1" "--check (default -j)")," \
  "bare reads $(ratio "bare reads, 1 thread" "bare reads, all CPUs")"
echo "The fix against the check: $(ratio "--fix --output-dir" "--check (default -j)");" \
  "the bare copies against the check: $(ratio "bare copies" "--check (default -j)")"
