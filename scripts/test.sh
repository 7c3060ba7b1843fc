#!/usr/bin/env bash
# Builds icaddlint with warnings as errors and runs every test.
# --sanitize builds with clang under AddressSanitizer and UBSan instead, and
# runs the fuzz targets over their seeds as tests too. The normal run also
# builds the page for the browser and tests it in headless chromium.
# Each kind of run has a build directory of its own, with its build type and
# options given in full, so that neither the demo's Release build in build/
# nor an earlier run of another kind changes what is built here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh "${1:---tests}"
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DICADDLINT_WERROR=ON \
    -DICADDLINT_TESTS=ON -DICADDLINT_SANITIZE=ON -DICADDLINT_FUZZ=ON >/dev/null
else
  dir=build-test
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DICADDLINT_WERROR=ON \
    -DICADDLINT_TESTS=ON -DICADDLINT_SANITIZE=OFF -DICADDLINT_FUZZ=OFF >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
# The page in the browser and the HTML report, in headless chromium; its
# screenshots are kept in the build directory.
if [ "${1:-}" != "--sanitize" ]; then
  bash web/build.sh build-web/site >/dev/null
  if [ -d tests/web/node_modules ]; then
    node tests/web/browser_test.mjs build-web/site "$dir/bin/icaddlint" "$dir/web-artefacts"
  else
    echo "browser tests skipped: their npm packages are not installed (bash scripts/deps.sh --tests)" >&2
  fi
fi
