#!/usr/bin/env bash
# The VS Code extension packs into a .vsix with its client library; VS Code
# itself does not run here. Exit 77 (skipped) without its npm packages:
# bash scripts/deps.sh --tests.
set -euo pipefail
dir="$(realpath "$1")/editors/vscode"
[ -d "$dir/node_modules/@vscode/vsce" ] || { echo "the extension's npm packages are not installed; skipped" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$dir" && node node_modules/@vscode/vsce/vsce package --out "$work/icaddlint.vsix" >"$work/log" 2>&1) ||
  { cat "$work/log" >&2; exit 1; }
python3 - "$work/icaddlint.vsix" <<'PY'
import json, sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
for needed in ("extension/package.json", "extension/extension.js",
               "extension/node_modules/vscode-languageclient/package.json"):
    if needed not in names:
        sys.exit("the package lacks " + needed)
manifest = json.loads(zipfile.ZipFile(sys.argv[1]).read("extension/package.json"))
languages = manifest["contributes"]["languages"]
if [l["extensions"] for l in languages] != [[".icadd"]]:
    sys.exit("the package's language is not *.icadd")
PY
