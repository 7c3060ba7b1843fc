#!/usr/bin/env bash
# Installs what building icaddlint needs on Debian, or says how.
set -euo pipefail

packages=(g++ make cmake libgtest-dev)
missing=()
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
# The tests validate JSON and SARIF reports with Debian's python3 and its
# jsonschema.
if [ "${1:-}" = "--tests" ] || [ "${1:-}" = "--sanitize" ]; then
  /usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1 || missing+=(python3-jsonschema)
fi
if [ "${1:-}" = "--sanitize" ]; then
  packages+=(clang libclang-rt-dev)
  command -v clang++ >/dev/null 2>&1 || missing+=(clang)
  [ -n "$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a 2>/dev/null)" ] || missing+=(libclang-rt-dev)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "icaddlint needs: ${missing[*]}. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
