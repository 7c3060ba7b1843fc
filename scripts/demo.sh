#!/usr/bin/env bash
# Builds icaddlint and checks the shipped sample, showing the report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target icaddlint autorec global >/dev/null
status=0
build/bin/icaddlint samples/sample.txt || status=$?
echo
echo "(icaddlint exited with status $status)"
