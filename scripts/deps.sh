#!/usr/bin/env bash
# Installs what building icaddlint needs on Debian, or says how.
set -euo pipefail

packages=(g++ make cmake libgtest-dev nlohmann-json3-dev libtomlplusplus-dev libgit2-dev pkg-config libzip-dev)
missing=()
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
# JSON for the shard reports --merge joins and for the language server, TOML
# for the configuration files.
[ -e /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
[ -e /usr/include/toml++/toml.h ] || missing+=(libtomlplusplus-dev)
# libgit2 reads .gitignore for the walks, as git does.
[ -e /usr/include/git2.h ] || missing+=(libgit2-dev)
# The EPUB export's zip archives.
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
[ -e /usr/include/zip.h ] || missing+=(libzip-dev)
# The tests validate JSON and SARIF reports with Debian's python3 and its
# jsonschema, and apply diffs with Debian's patch.
if [ "${1:-}" = "--tests" ] || [ "${1:-}" = "--sanitize" ]; then
  /usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1 || missing+=(python3-jsonschema)
  # The README's recipe for an archive split over many jobs runs GNU parallel.
  command -v parallel >/dev/null 2>&1 || missing+=(parallel)
  # --diff is tested by applying its output with GNU patch.
  command -v patch >/dev/null 2>&1 || missing+=(patch)
  # The entity tables are compared with what their generator makes from
  # W3C's entity sets; the pre-commit hook is run by pre-commit itself.
  [ -d /usr/share/xml/w3c-sgml-lib ] || missing+=(w3c-sgml-lib)
  command -v pre-commit >/dev/null 2>&1 || missing+=(pre-commit)
  # The sources' layout is checked with the clang-format Debian 12 ships.
  command -v clang-format-14 >/dev/null 2>&1 || missing+=(clang-format-14)
fi
# The normal test run also builds the page with Debian's emscripten and
# tests it, and the HTML report, in Debian's chromium under Node.js.
if [ "${1:-}" = "--tests" ]; then
  command -v emcc >/dev/null 2>&1 || missing+=(emscripten)
  command -v chromium >/dev/null 2>&1 || missing+=(chromium)
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  # The language server is tested in the editors users run it in.
  command -v nvim >/dev/null 2>&1 || missing+=(neovim)
  command -v emacs >/dev/null 2>&1 || missing+=(emacs-nox)
  [ -d /usr/share/emacs/site-lisp/elpa-src ] && ls -d /usr/share/emacs/site-lisp/elpa-src/eglot-* >/dev/null 2>&1 ||
    missing+=(elpa-eglot)
  # The validators of the exports: epubcheck (and its Java), jing with the
  # DTBook schema inside epubcheck, and file2brl to braille the DTBook.
  [ -e /usr/bin/epubcheck ] || missing+=(epubcheck)
  [ -e /usr/bin/java ] || missing+=(default-jre-headless)
  [ -e /usr/bin/jing ] || missing+=(jing)
  [ -e /usr/bin/file2brl ] || missing+=(liblouisutdml-bin)
  # The gnu lines are tested in vim and emacs, and the generated width
  # table against the Unicode data.
  command -v vim >/dev/null 2>&1 || missing+=(vim-nox)
  [ -e /usr/share/unicode/EastAsianWidth.txt ] || missing+=(unicode-data)
fi
if [ "${1:-}" = "--sanitize" ]; then
  packages+=(clang libclang-rt-dev)
  command -v clang++ >/dev/null 2>&1 || missing+=(clang)
  [ -n "$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a 2>/dev/null)" ] || missing+=(libclang-rt-dev)
fi

# The browser tests' packages, exactly as the lockfile has them; puppeteer-core
# drives the system's chromium and downloads no browser. The VS Code
# extension's packages too, whose packaging the tests check.
# The export tests' validators, the Nu Html Checker and Ace by DAISY, the
# same way; Ace runs in the system's chromium and downloads none.
npm_packages() {
  [ "${1:-}" = "--tests" ] || return 0
  cd "$(dirname "$0")/.."
  local dir
  for dir in tests/web editors/vscode tests/export/validators; do
    if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
       [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      # Without the npm registry (a network that blocks it) the tests that
      # need them cannot run: outside CI they are then skipped, with a
      # word; in CI that is a failure.
      if ! (cd "$dir" && ELECTRON_SKIP_BINARY_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 \
              npm ci --no-audit --no-fund --loglevel=error); then
        rm -rf "$dir/node_modules"
        if [ -n "${CI:-}" ]; then
          echo "deps.sh: npm ci failed in $dir" >&2
          exit 1
        fi
        echo "deps.sh: the npm packages of $dir could not be installed (see above);" >&2
        echo "         the tests that need them are skipped" >&2
      fi
    fi
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  npm_packages "${1:-}"
  exit 0
fi

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
  npm_packages "${1:-}"
else
  echo "icaddlint needs: ${missing[*]}. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
