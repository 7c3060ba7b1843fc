#!/usr/bin/env bash
# bench/run.sh [BUILD_DIR] [SIZE_MB]
#
# Times icaddlint on a generated book of SIZE_MB megabytes (default 100)
# against a bare read loop and common tools, and prints a table of median
# times. Builds nothing: BUILD_DIR (default build) must hold bin/icaddlint and
# the bench programs. Settings from the environment: BENCH_RUNS (runs per
# program, default 5, at least 5 recommended), BENCH_TIMEOUT (seconds one run
# may take before it is killed, default 300), BENCH_SEED (default 1),
# BENCH_REPLACE_MB (size of the inputs of the replace table, default 10; 0
# leaves that table out).
set -u

build_dir=${1:-build}
size_mb=${2:-100}
runs=${BENCH_RUNS:-5}
timeout=${BENCH_TIMEOUT:-300}
seed=${BENCH_SEED:-1}
replace_mb=${BENCH_REPLACE_MB:-10}

die() {
  echo "run.sh: $*" >&2
  exit 1
}

[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"
[[ $timeout =~ ^[0-9]+$ ]] || die "BENCH_TIMEOUT must be a number of seconds"
[[ $seed =~ ^[0-9]+$ ]] || die "BENCH_SEED must be a number"
[[ $size_mb =~ ^[0-9]*\.?[0-9]+$ ]] || die "SIZE_MB must be a number"
[[ $replace_mb =~ ^[0-9]*\.?[0-9]+$ ]] || die "BENCH_REPLACE_MB must be a number"
[ -d "$build_dir" ] || die "no build directory $build_dir"
build_dir=$(cd "$build_dir" && pwd)
bin=$build_dir/bin
for program in bench_generate bench_bareloop bench_measure; do
  [ -x "$bin/$program" ] || die "$bin/$program is missing: build the bench targets first"
done
if awk -v mb="$replace_mb" 'BEGIN { exit !(mb > 0) }' && [ ! -x "$bin/bench_replace_inputs" ]; then
  die "$bin/bench_replace_inputs is missing: build the bench targets first (or set BENCH_REPLACE_MB=0)"
fi
icaddlint=$bin/icaddlint
global=$build_dir/libexec/icaddlint/global
xmllint=$(command -v xmllint || true)

work=$(mktemp -d "${TMPDIR:-/tmp}/icaddlint-bench.XXXXXX") || die "cannot make a temporary directory"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# Everything runs in the temporary directory, with short relative names: the
# fix run's clean-up writes its scratch file to the current directory.
cd "$work" || die "cannot enter $work"

echo "Generating about $size_mb MB (seed $seed) in $work ..." >&2
"$bin/bench_generate" "$size_mb" book.txt --seed "$seed" ${xmllint:+--xml book.xml} ||
  die "bench_generate failed"
"$bin/bench_generate" "$size_mb" clean.txt --seed "$seed" --no-faults ||
  die "bench_generate failed"
# The book with every "o" written as a UTF-8 "ö": about one character in
# twenty is not ASCII.
LC_ALL=C sed 's/o/\xc3\xb6/g' book.txt >utf8.txt || die "cannot write utf8.txt"
# The book tagged as textbooks are, a tag every 57 bytes, and its twin with
# every "u" written as a UTF-8 "ü": about one character in fifty.
"$bin/bench_generate" "$size_mb" dense.txt --seed "$seed" --dense ${xmllint:+--xml dense.xml} ||
  die "bench_generate --dense failed"
LC_ALL=C sed 's/u/\xc3\xbc/g' dense.txt >dense-utf8.txt || die "cannot write dense-utf8.txt"
# The fixed cost per file: a 20 KB piece of the book among a hundred such
# files in the directory the runs start in, as a folder of chapters is.
for ((k = 0; k < 100; k++)); do
  head -c 20000 book.txt >"small-$k.txt"
done
# The new files go to disk now, not while the runs are timed.
sync

rows=()
bare_rate=

megabytes() {
  awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", bytes / 1e6 }'
}

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One run through bench_measure; prints "SECONDS PEAK_KIB" or, on failure,
# "FAILED (reason)". STATUS_MATTERS is no for icaddlint, whose exit status
# means nothing: there a run counts when it ends by itself and leaves its
# OUTPUTS (space-separated file names, removed before the run).
measure_once() {
  local log=$1 status_matters=$2 outputs=$3
  shift 3
  local file
  for file in $outputs; do rm -f "$file"; done
  rm -f result.txt
  "$bin/bench_measure" result.txt "$timeout" "$@" >/dev/null 2>"$log"
  local seconds peak status
  [ -s result.txt ] || { echo "FAILED (no result)"; return; }
  read -r seconds peak status <result.txt
  case $status in
    exit:0) ;;
    exit:*) [ "$status_matters" = no ] || { echo "FAILED ($status)"; return; } ;;
    *) echo "FAILED ($status)"; return ;;
  esac
  for file in $outputs; do
    [ -e "$file" ] || { echo "FAILED (no $file)"; return; }
  done
  # Large outputs go at once, before the kernel starts writing them to disk
  # while later runs are timed; the reports stay for the summary.
  for file in $outputs; do
    [[ $file == report* ]] || rm -f "$file"
  done
  echo "$seconds $peak"
}

add_row() {
  local label=$1 input=$2 seconds=$3 peak=$4 mb rate
  mb=$(megabytes "$input")
  rate=$(awk -v mb="$mb" -v s="$seconds" 'BEGIN { printf "%.1f", (s > 0 ? mb / s : 0) }')
  [ -n "$bare_rate" ] || bare_rate=$rate
  rows+=("$(awk -v l="$label" -v i="$input" -v mb="$mb" -v s="$seconds" -v r="$rate" \
    -v b="$bare_rate" -v p="$peak" 'BEGIN {
      printf "%-25s %-15s %8s %10.4f %9s %8.1fx %9.1f", l, i, mb, s, r, (r > 0 ? b / r : 0), p / 1024 }')")
}

# The programs to time, in table order: program N has its label, input,
# STATUS_MATTERS, OUTPUTS and its command (quoted, for eval) at index N.
labels=() inputs=() statuses=() outputs_of=() commands=()
add_program() {
  labels+=("$1") inputs+=("$2") statuses+=("$3") outputs_of+=("$4")
  shift 4
  commands+=("$(printf '%q ' "$@")")
}

add_program "bare loop" book.txt yes "" "$bin/bench_bareloop" book.txt
add_program "wc -l" book.txt yes "" wc -l book.txt
if [ -x "$bin/bench_marks" ]; then
  add_program "mark loop" book.txt yes "" "$bin/bench_marks" book.txt
fi
add_program "check" book.txt no "report.txt" "$icaddlint" book.txt report.txt
# The modern check, each encoding named: the bytes as they are, and UTF-8.
add_program "--check bytes" book.txt no "" "$icaddlint" --check -q --encoding=bytes book.txt
add_program "--check utf-8, ASCII" book.txt no "" "$icaddlint" --check -q --encoding=utf-8 book.txt
add_program "--check bytes, UTF-8" utf8.txt no "" "$icaddlint" --check -q --encoding=bytes utf8.txt
add_program "--check utf-8, UTF-8" utf8.txt no "" "$icaddlint" --check -q --encoding=utf-8 utf8.txt
add_program "check, fault-free" clean.txt no "report-clean.txt" "$icaddlint" clean.txt report-clean.txt
add_program "fix /f /p" book.txt no "target.txt report-fix.txt" \
  "$icaddlint" book.txt target.txt report-fix.txt /f /p
add_program "fix, --no-verify /p" book.txt no "target-nv.txt report-nv.txt" \
  "$icaddlint" --fix --repair=classic --no-verify --paragraphs -o target-nv.txt --report=report-nv.txt book.txt
add_program "fix --fix (least)" book.txt no "target-least.txt report-least.txt" \
  "$icaddlint" --fix -o target-least.txt --report=report-least.txt book.txt
add_program "fix --repair=classic" book.txt no "target-classic.txt report-classic.txt" \
  "$icaddlint" --fix --repair=classic -o target-classic.txt --report=report-classic.txt book.txt
add_program "fix --fix -o" book.txt no "target-m.txt" "$icaddlint" -q --fix -o target-m.txt book.txt
add_program "check -q" book.txt no "" "$icaddlint" --check -q book.txt
add_program "fix classic -o" book.txt no "target-mc.txt" \
  "$icaddlint" -q --fix --repair=classic -o target-mc.txt book.txt
add_program "export dtbook" book.txt no "export.xml" "$icaddlint" -q --export=dtbook -o export.xml book.txt
add_program "export epub" book.txt no "export.epub" "$icaddlint" -q --export=epub -o export.epub book.txt
add_program "export all three" book.txt no "exports/book.epub exports/book.xml exports/book.xhtml" \
  "$icaddlint" -q --export=epub,dtbook,xhtml --output-dir exports book.txt
add_program "check /u, ASCII" book.txt no "report-u.txt" "$icaddlint" book.txt report-u.txt /u
add_program "check, UTF-8 as bytes" utf8.txt no "report-b8.txt" "$icaddlint" utf8.txt report-b8.txt
add_program "check /u, UTF-8" utf8.txt no "report-u8.txt" "$icaddlint" utf8.txt report-u8.txt /u
add_program "wc -l, dense" dense.txt yes "" wc -l dense.txt
if [ -x "$bin/bench_marks" ]; then
  add_program "mark loop, dense" dense.txt yes "" "$bin/bench_marks" dense.txt
fi
add_program "check, dense" dense.txt no "report-dense.txt" "$icaddlint" dense.txt report-dense.txt
add_program "--check bytes, dense" dense.txt no "" "$icaddlint" --check -q --encoding=bytes dense.txt
add_program "--check bytes, dense U8" dense-utf8.txt no "" "$icaddlint" --check -q --encoding=bytes dense-utf8.txt
add_program "--check utf-8, dense U8" dense-utf8.txt no "" "$icaddlint" --check -q --encoding=utf-8 dense-utf8.txt
add_program "fix /f /p, dense" dense.txt no "target-dense.txt report-dense-fix.txt" \
  "$icaddlint" dense.txt target-dense.txt report-dense-fix.txt /f /p
add_program "check -q, dense" dense.txt no "" "$icaddlint" --check -q dense.txt
add_program "fix --fix -o, dense" dense.txt no "target-dm.txt" "$icaddlint" -q --fix -o target-dm.txt dense.txt
add_program "fix classic -o, dense" dense.txt no "target-dmc.txt" \
  "$icaddlint" -q --fix --repair=classic -o target-dmc.txt dense.txt
add_program "export dtbook, dense" dense.txt no "export-dense.xml" "$icaddlint" -q --export=dtbook -o export-dense.xml dense.txt
add_program "export epub, dense" dense.txt no "export-dense.epub" "$icaddlint" -q --export=epub -o export-dense.epub dense.txt
add_program "export all three, dense" dense.txt no "exports/dense.epub exports/dense.xml exports/dense.xhtml" \
  "$icaddlint" -q --export=epub,dtbook,xhtml --output-dir exports dense.txt
add_program "check, dense UTF-8 bytes" dense-utf8.txt no "report-db8.txt" "$icaddlint" dense-utf8.txt report-db8.txt
add_program "check /u, dense UTF-8" dense-utf8.txt no "report-du8.txt" "$icaddlint" dense-utf8.txt report-du8.txt /u
add_program "fixed: /bin/true" small-0.txt yes "" /bin/true
add_program "fixed: check 20 KB" small-0.txt no "report-small.txt" "$icaddlint" small-0.txt report-small.txt
add_program "fixed: fix 20 KB" small-0.txt no "target-small.txt report-small-fix.txt" \
  "$icaddlint" small-0.txt target-small.txt report-small-fix.txt /f
if [ -x "$global" ]; then
  add_program "global IMPROVE.RUL" book.txt yes "global.txt" "$global" book.txt global.txt IMPROVE.RUL /s
else
  echo "Skipping global: $global not built" >&2
fi
if [ -n "$xmllint" ]; then
  add_program "xmllint --stream" book.xml yes "" "$xmllint" --noout --stream book.xml
  add_program "xmllint --stream, dense" dense.xml yes "" "$xmllint" --noout --stream dense.xml
else
  echo "Skipping xmllint: not installed" >&2
fi

# The runs go round the programs, one run of each per round, so that a slow
# spell of a shared machine slows every row alike rather than a few of them.
# A failed run ends its program's row.
times=() peaks=() failures=()
for ((round = 1; round <= runs; round++)); do
  echo "Round $round of $runs ..." >&2
  for ((i = 0; i < ${#labels[@]}; i++)); do
    [ -z "${failures[i]:-}" ] || continue
    eval "set -- ${commands[i]}"
    result=$(measure_once "stderr-$i.txt" "${statuses[i]}" "${outputs_of[i]}" "$@")
    if [[ $result == FAILED* ]]; then
      head -n 3 "stderr-$i.txt" >&2
      failures[i]=$result
      continue
    fi
    times[i]="${times[i]:-} ${result% *}"
    ((${result#* } > ${peaks[i]:-0})) && peaks[i]=${result#* }
  done
done

[ -z "${failures[0]:-}" ] || die "the bare loop failed, so there is nothing to compare with"
for ((i = 0; i < ${#labels[@]}; i++)); do
  if [ -n "${failures[i]:-}" ]; then
    rows+=("$(printf '%-25s %-15s %8s   %s' "${labels[i]}" "${inputs[i]}" "$(megabytes "${inputs[i]}")" "${failures[i]}")")
  else
    # shellcheck disable=SC2086 # the times are separate words
    add_row "${labels[i]}" "${inputs[i]}" "$(median ${times[i]})" "${peaks[i]}"
  fi
done

cpu=$(grep -m1 -E '^(model name|Hardware|cpu model)' /proc/cpuinfo 2>/dev/null | sed 's/^[^:]*: *//')
echo
echo "Machine: $(nproc) CPUs, ${cpu:-unknown CPU}, $(uname -sm)"
echo "Runs per program: $runs (median shown); 1 MB = 1,000,000 bytes"
echo
printf '%-25s %-15s %8s %10s %9s %9s %9s\n' "Program" "Input" "MB" "Median s" "MB/s" "vs bare" "Peak MiB"
printf '%s\n' "${rows[@]}"
for report in report.txt report-clean.txt report-fix.txt; do
  [ -e "$report" ] || continue
  total=$(grep -a 'TOTAL ERRORS' "$report" | tr -d '\r' | sed 's/^ *//')
  printf '\n%-17s %6d lines, %s' "$report:" "$(wc -l <"$report")" "${total:-no grand total}"
done
echo

# The language server: a change of one character to a 1 MB document,
# re-checked and published (saved at once, so that no pause for typing is
# waited for), against the command line's own check of that file.
if [ -x "$bin/bench_lsp_change" ]; then
  echo "Language server rounds ..." >&2
  head -c 1000000 book.txt >lsp.txt
  cli_times=() lsp_times=() lsp_worst=0
  for ((round = 1; round <= runs; round++)); do
    result=$(measure_once stderr-lsp.txt no "report-lsp.json" "$icaddlint" --format=json --report=report-lsp.json lsp.txt)
    [[ $result == FAILED* ]] || cli_times+=("${result% *}")
    if result=$("$bin/bench_lsp_change" "$icaddlint" lsp.txt 21 2>>stderr-lsp.txt); then
      lsp_times+=("${result% *}")
      lsp_worst=$(awk -v a="$lsp_worst" -v b="${result#* }" 'BEGIN { print (b > a ? b : a) }')
    fi
  done
  echo
  if [ ${#cli_times[@]} -gt 0 ] && [ ${#lsp_times[@]} -gt 0 ]; then
    cli_median=$(median "${cli_times[@]}")
    lsp_median=$(median "${lsp_times[@]}")
    printf '%-40s %10s %9s\n' "Language server, 1 MB document" "Median s" "vs check"
    printf '%-40s %10.4f %8.2fx\n' "check of the file (command line)" "$cli_median" 1
    printf '%-40s %10.4f %8.2fx  (slowest %.4f)\n' "a change re-checked and published" "$lsp_median" \
      "$(awk -v a="$lsp_median" -v b="$cli_median" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$lsp_worst"
  else
    echo "Language server: FAILED"
    head -n 3 stderr-lsp.txt >&2
  fi
else
  echo "Skipping the language server: $bin/bench_lsp_change not built" >&2
fi

# The replace engine against hostile rule files: one long search text that
# never matches, read over a file of the byte it begins with, must take about
# as long as a short one; a million rules must fit in a few times the rule
# file. Each row is global's whole run, the reading of the rules included.
if [ ! -x "$global" ] || awk -v mb="$replace_mb" 'BEGIN { exit !(mb == 0) }'; then
  exit 0
fi
echo "Writing the replace inputs ($replace_mb MB) ..." >&2
mkdir replace || die "cannot make $work/replace"
"$bin/bench_replace_inputs" replace "$replace_mb" || die "bench_replace_inputs failed"
sync
r_labels=() r_inputs=() r_rules=()
add_replace() { r_labels+=("$1") r_inputs+=("replace/$2") r_rules+=("replace/$3"); }
add_replace '"ab"' a.txt short.rul
add_replace '1,000 a, then b' a.txt long1k.rul
add_replace '10,000 a, then b' a.txt long10k.rul
add_replace 'i "AB"' a.txt ishort.rul
add_replace 'i 1,000 A, then B' a.txt ilong1k.rul
add_replace 'i 10,000 A, then B' a.txt ilong10k.rul
add_replace '1,000,000 rules' million.txt million.rul
r_times=() r_peaks=() r_failures=()
for ((round = 1; round <= runs; round++)); do
  echo "Replace round $round of $runs ..." >&2
  for ((i = 0; i < ${#r_labels[@]}; i++)); do
    [ -z "${r_failures[i]:-}" ] || continue
    result=$(measure_once "stderr-r$i.txt" yes "replaced.txt" \
      "$global" "${r_inputs[i]}" replaced.txt "${r_rules[i]}" /s)
    if [[ $result == FAILED* ]]; then
      head -n 3 "stderr-r$i.txt" >&2
      r_failures[i]=$result
      continue
    fi
    r_times[i]="${r_times[i]:-} ${result% *}"
    ((${result#* } > ${r_peaks[i]:-0})) && r_peaks[i]=${result#* }
  done
done
echo
echo "Replace engine (global): median of $runs runs; \"vs short\" is time relative to the"
echo "short rule of the same case; \"x rules\" is peak memory relative to the rule file"
echo
printf '%-20s %-12s %8s %10s %9s %9s %9s %8s\n' "Rule file" "Input" "MB" "Median s" "MB/s" \
  "vs short" "Peak MiB" "x rules"
short_seconds=
for ((i = 0; i < ${#r_labels[@]}; i++)); do
  label=${r_labels[i]} input=${r_inputs[i]} rules=${r_rules[i]}
  if [ -n "${r_failures[i]:-}" ]; then
    printf '%-20s %-12s %8s   %s\n' "$label" "${input#replace/}" "$(megabytes "$input")" "${r_failures[i]}"
    continue
  fi
  # shellcheck disable=SC2086 # the times are separate words
  seconds=$(median ${r_times[i]})
  [[ $rules == */short.rul || $rules == */ishort.rul ]] && short_seconds=$seconds
  # The long rules are compared with the short one; the million rules with
  # their file's size.
  many=no
  [[ $rules == */million.rul ]] && many=yes
  awk -v l="$label" -v i="${input#replace/}" -v mb="$(megabytes "$input")" -v s="$seconds" \
    -v short="$short_seconds" -v many="$many" -v p="${r_peaks[i]}" -v rb="$(stat -c %s "$rules")" 'BEGIN {
      vs = (many == "no" && short > 0) ? sprintf("%.1fx", s / short) : "-"
      x = many == "yes" ? sprintf("%.1fx", p * 1024 / rb) : "-"
      printf "%-20s %-12s %8s %10.3f %9.1f %9s %9.1f %8s\n", l, i, mb, s, (s > 0 ? mb / s : 0), vs,
        p / 1024, x }'
done
