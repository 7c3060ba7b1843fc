#!/usr/bin/env bash
# The language server in the editors users run it in: Debian's neovim and
# emacs with eglot, headless, on the sample. Each must show the sample's four
# errors on their lines, then follow a change typed (the paragraph of line 7
# ended) and a quick fix applied (the item of line 12 ended), which leaves none;
# then fix all, on the sample as it was, must give the copy --fix writes.
# Exit 77 (skipped) when the editor is not installed: bash scripts/deps.sh --tests.
set -euo pipefail
editor="$1" tool=$(realpath "$2") source_dir=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/samples/sample.txt" "$work/sample.icadd"
export LSP_FILE="$work/sample.icadd" LSP_OUT="$work/shown.txt"
# The editors start "icaddlint" as the README's setup names it: the one built.
export PATH="$(dirname "$tool"):$PATH"
# The README's setup of the editor: the first code block after its heading.
readme_block() {
  awk -v heading="$1" 'index($0, heading) == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source_dir/README.md"
}
case "$editor" in
  neovim)
    command -v nvim >/dev/null 2>&1 || { echo "neovim is not installed; skipped" >&2; exit 77; }
    readme_block "**Neovim 0.7**" >"$work/init.lua"
    HOME="$work" timeout 120 nvim --headless -u "$work/init.lua" -i NONE -n -c "luafile $source_dir/tests/editors/neovim.lua" \
      >/dev/null 2>&1 </dev/null || true
    ;;
  emacs)
    command -v emacs >/dev/null 2>&1 || { echo "emacs is not installed; skipped" >&2; exit 77; }
    ls -d /usr/share/emacs/site-lisp/elpa/eglot-* >/dev/null 2>&1 || { echo "elpa-eglot is not installed; skipped" >&2; exit 77; }
    readme_block "**Emacs**" >"$work/setup.el"
    export LSP_SETUP="$work/setup.el"
    HOME="$work" timeout 120 emacs --batch -l "$source_dir/tests/editors/eglot.el" >"$work/emacs.log" 2>&1 || {
      cat "$work/emacs.log" >&2
    }
    ;;
esac
expected="open 12 member-not-ended
open 12 tag-never-finished
open 14 tag-started-twice
open 9 tag-inside-tag
typed 12 member-not-ended
typed 12 tag-never-finished
fixed all, errors left: 0"
shown=$(cat "$work/shown.txt" 2>/dev/null || echo "(the editor wrote nothing)")
if [ "$shown" != "$expected" ]; then
  echo "$editor showed:" >&2
  echo "$shown" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi
# Fix all made the sample the copy --fix writes.
"$tool" --fix -o "$work/fixed.icadd" "$source_dir/samples/sample.txt" >/dev/null 2>&1 || true
if ! cmp -s "$work/fixed.icadd" "$work/shown.txt.text"; then
  echo "$editor's text after fix all differs from the copy --fix writes:" >&2
  diff "$work/fixed.icadd" "$work/shown.txt.text" >&2 || true
  exit 1
fi
