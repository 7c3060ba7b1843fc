#!/usr/bin/env bash
# Builds icaddlint and checks the shipped sample, showing the report.
# The options are given in full, so that a build/ configured otherwise
# before (with warnings as errors, say) builds the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DICADDLINT_WERROR=OFF \
  -DICADDLINT_SANITIZE=OFF -DICADDLINT_FUZZ=OFF >/dev/null
cmake --build build -j "$(nproc)" --target icaddlint autorec global >/dev/null
status=0
build/bin/icaddlint samples/sample.txt || status=$?
echo
echo "(icaddlint exited with status $status)"
