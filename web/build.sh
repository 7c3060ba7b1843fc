#!/usr/bin/env bash
# Builds the page that runs the checker in the browser, into build-web/site/
# (or the directory given): index.html, its script and style, the checker
# as WebAssembly, and the rule files. Serve that folder from any static file
# server; nothing else is needed.
#
# Debian's emscripten ships its library cache frozen and owned by root.
# The libraries this build links are all in it, but emcc still locks and
# may fill the cache, so the build points EM_CACHE at a copy of its own:
# a tree of links to the shipped files, which costs no space, in which
# emcc may build what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-web/site}"
build=build-web/cmake

command -v emcmake >/dev/null 2>&1 || { echo "web/build.sh needs emscripten: sudo apt-get install emscripten" >&2; exit 1; }
shipped=$(em-config CACHE 2>/dev/null || echo /usr/share/emscripten/cache)
export EM_CACHE="$PWD/build-web/em-cache"
if [ ! -e "$EM_CACHE/.complete" ]; then
  rm -rf "$EM_CACHE"
  mkdir -p "$EM_CACHE"
  cp -as "$shipped/." "$EM_CACHE/"
  # The lock file is written, so it must be a file of the copy's own.
  rm -f "$EM_CACHE/cache.lock"
  touch "$EM_CACHE/.complete"
fi
export EM_FROZEN_CACHE=0
# Debian's emscripten finds its JavaScript modules (acorn) where Debian
# keeps them; a node from elsewhere does not look there.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

emcmake cmake -S web -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4

mkdir -p "$out"
cp "$build/icaddlint.js" "$build/icaddlint.wasm" web/index.html web/app.js web/style.css web/sw.js "$out/"
# The rule files ship inside the page, as one script that defines them.
node -e '
  const fs = require("fs");
  const text = (name) => fs.readFileSync(name, "latin1");
  const rules = { improve: text("rules/IMPROVE.RUL"), cleanUp: text("rules/cleancr.rul") };
  fs.writeFileSync(process.argv[1], "const ICADDLINT_RULES = " + JSON.stringify(rules) + ";\n");
' "$out/rules.js"
echo "The page is in $out/"
