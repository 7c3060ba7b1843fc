#!/usr/bin/env bash
# The VS Code extension packs into a .vsix with its client library; VS Code
# itself does not run here. Exit 77 (skipped) without its npm packages:
# bash scripts/deps.sh --tests.
set -euo pipefail
dir="$(realpath "$1")/editors/vscode"
[ -d "$dir/node_modules/@vscode/vsce" ] || { echo "the extension's npm packages are not installed; skipped" >&2; exit 77; }
# vsce needs Node.js 20 or later (its undici uses the global File); Debian
# 12's nodejs is 18.
major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
[ "$major" -ge 20 ] || { echo "vsce needs Node.js 20 or later, this is $(node --version 2>/dev/null); skipped" >&2; exit 77; }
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
