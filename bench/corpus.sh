#!/usr/bin/env bash
# bench/corpus.sh BUILD_DIR [REPAIR]...
#
# Repairs every document of the tagged corpus (tests/corpus, or the
# directory in CORPUS_DIR) and prints, as a Markdown table with one column
# per REPAIR, what the repair did to the tag structure:
#
#   - tag faults in all sources: the sum of "Total Tag Pattern Errors
#     Located" of the classic check `icaddlint SOURCE`;
#   - the same sum over the repaired copies;
#   - the copies with more tag faults than their source, listed a -> b;
#   - the copies with no tag fault left;
#   - the tag pairs the repair left empty: a start tag followed by its own
#     end tag with nothing but blanks and line ends between, counted by tag
#     name in each file, less as many of that tag as were already empty in
#     the source;
#   - how many copies a second repair, of the copy, changes again.
#
# A REPAIR is the argument list of one repair run, with the words SOURCE and
# COPY standing for the two files; it defaults to the classic fix
# 'SOURCE COPY /f'. For the modern form: '--fix -q -o COPY SOURCE'. Options
# are passed as they stand, so '--fix --repair=least -q -o COPY SOURCE'
# works once the tool takes it.
set -u
build_dir=${1:?usage: bench/corpus.sh BUILD_DIR [REPAIR]...}
shift
tool=$build_dir/bin/icaddlint
corpus=${CORPUS_DIR:-$(dirname "$0")/../tests/corpus}
[ -x "$tool" ] || { echo "corpus.sh: no $tool" >&2; exit 1; }
[ -d "$corpus" ] || { echo "corpus.sh: no corpus in $corpus" >&2; exit 1; }
[ $# -gt 0 ] || set -- 'SOURCE COPY /f'
work=$(mktemp -d "${TMPDIR:-/tmp}/icaddlint-corpus.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
sources=()
for file in "$corpus"/*.txt; do
  [ "$(basename "$file")" = CMakeLists.txt ] || sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || { echo "corpus.sh: no .txt files in $corpus" >&2; exit 1; }

# The tag-pattern count of the classic check of one file.
tag_faults() {
  "$tool" "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^Total Tag Pattern Errors Located: //p'
}

# One line per empty pair in the file: the tag name, in lower case.
empty_pairs() {
  tr '\r\n' '  ' <"$1" |
    grep -oiE '<([a-z][a-z0-9]*)( [^>]*)?>[[:space:]]*</\1>' |
    sed -E 's/^<([A-Za-z0-9]+).*/\1/' | tr '[:upper:]' '[:lower:]'
}

# Empty pairs of the copy that the source did not have, by tag name.
new_empty_pairs() {
  join -a 1 -e 0 -o 0,1.2,2.2 \
    <(empty_pairs "$2" | sort | uniq -c | awk '{print $2, $1}' | sort) \
    <(empty_pairs "$1" | sort | uniq -c | awk '{print $2, $1}' | sort) |
    awk '{ if ($2 > $3) n += $2 - $3 } END { print n + 0 }'
}

# Runs one repair of $1 into $2, as the template $3 says.
repair() {
  local words=() word
  read -r -a words <<<"$3"
  local args=()
  for word in "${words[@]}"; do
    case $word in
      SOURCE) args+=("$1") ;;
      COPY) args+=("$2") ;;
      *) args+=("$word") ;;
    esac
  done
  rm -f "$2"
  "$tool" "${args[@]}" >/dev/null 2>&1
  [ -f "$2" ]
}

total=${#sources[@]}
declare -A before=()
sum_before=0
clean_before=0
for src in "${sources[@]}"; do
  n=$(tag_faults "$src")
  [ -n "$n" ] || { echo "corpus.sh: no tag-pattern count for $src" >&2; exit 1; }
  before[$src]=$n
  sum_before=$((sum_before + n))
  [ "$n" -eq 0 ] && clean_before=$((clean_before + 1))
done

columns=() left=() worse=() clean=() empty=() again=()
for template in "$@"; do
  sum_after=0 n_worse=0 n_clean=0 n_clean_kept=0 n_empty=0 n_again=0 failed=0
  list=""
  for src in "${sources[@]}"; do
    name=$(basename "$src")
    copy=$work/$name.copy
    second=$work/$name.second
    if ! repair "$src" "$copy" "$template"; then
      failed=$((failed + 1))
      continue
    fi
    a=${before[$src]}
    b=$(tag_faults "$copy")
    b=${b:-0}
    sum_after=$((sum_after + b))
    if [ "$b" -gt "$a" ]; then
      n_worse=$((n_worse + 1))
      list+="${list:+, }$name $a → $b"
    fi
    if [ "$b" -eq 0 ]; then
      n_clean=$((n_clean + 1))
      [ "$a" -eq 0 ] && n_clean_kept=$((n_clean_kept + 1))
    fi
    n_empty=$((n_empty + $(new_empty_pairs "$src" "$copy")))
    if repair "$copy" "$second" "$template" && ! cmp -s "$copy" "$second"; then
      n_again=$((n_again + 1))
    fi
  done
  # The column is named after the options of the repair, without the files.
  label=""
  read -r -a words <<<"$template"
  for ((i = 0; i < ${#words[@]}; ++i)); do
    case ${words[i]} in
      SOURCE | COPY | --output=COPY) ;;
      -o) [ "${words[i + 1]:-}" = COPY ] && i=$((i + 1)) ;;
      *) label+="${label:+ }${words[i]}" ;;
    esac
  done
  [ "$failed" -eq 0 ] || label+=" ($failed copies not written)"
  columns+=("after \`$label\`")
  left+=("$sum_after")
  worse+=("$n_worse of $total${list:+ ($list)}")
  clean+=("$n_clean of $total ($n_clean_kept of them had none to begin with)")
  empty+=("$n_empty")
  again+=("$n_again of $total")
done

row() {
  local label=$1
  shift
  printf '| %s |' "$label"
  printf ' %s |' "$@"
  printf '\n'
}
row "" "${columns[@]}"
printf '|---|'
printf -- '---|%.0s' "${columns[@]}"
printf '\n'
sources_row=()
for _ in "${columns[@]}"; do sources_row+=("$sum_before"); done
row "tag faults in all $total sources ($clean_before without any)" "${sources_row[@]}"
row "tag faults left in the $total repaired copies" "${left[@]}"
row "copies with **more** tag faults than their source" "${worse[@]}"
row "copies with no tag fault left" "${clean[@]}"
row "tag pairs left empty by the repair" "${empty[@]}"
row "a second repair changes the copy again" "${again[@]}"
