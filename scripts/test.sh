#!/usr/bin/env bash
# The project's test command: installs what is missing, builds, runs every test.
#
#   scripts/test.sh             g++ build in build/, all tests
#   scripts/test.sh --sanitize  clang build with ASan+UBSan in build-asan/,
#                               all tests plus the fuzz corpora replayed once
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

if [ "${1:-}" = "--sanitize" ]; then
  build="$top/build-asan"
  CC=clang CXX=clang++ "$top/scripts/setup.sh" "$build" \
    -DCMAKE_BUILD_TYPE=Debug -DRZK_SANITIZE=ON -DRZK_FUZZ=ON -DRZK_BENCH=OFF
  # Huge requests from crafted input must reach the code as a null answer
  # (std::bad_alloc), as they would from the C allocator.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  build="$top/build"
  "$top/scripts/setup.sh" "$build"
fi

ctest --test-dir "$build" --output-on-failure -j"$jobs"
