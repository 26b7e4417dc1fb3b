#!/usr/bin/env bash
# The project's test command: installs what is missing, builds, runs every test.
#
#   scripts/test.sh --all       all three builds below, one after the other
#   scripts/test.sh             g++ build in build/, all tests
#   scripts/test.sh --sanitize  clang build with ASan+UBSan in build-asan/,
#                               all tests plus the fuzz corpora replayed once
#   scripts/test.sh --tsan      g++ build with ThreadSanitizer in build-tsan/,
#                               the runtime, engine and service tests and
#                               the URL database's thread tests
#   scripts/test.sh --coverage [DIR]
#                               the sanitizer build with clang coverage in DIR
#                               (build-cov/): the fuzz corpora replayed, a
#                               per-library summary printed
#                               (scripts/fuzz_coverage.sh)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

if [ "${1:-}" = "--all" ]; then
  bash "$0"
  bash "$0" --sanitize
  bash "$0" --tsan
  exit 0
elif [ "${1:-}" = "--sanitize" ]; then
  build="$top/build-asan"
  CC=clang CXX=clang++ "$top/scripts/setup.sh" "$build" \
    -DCMAKE_BUILD_TYPE=Debug -DRZK_SANITIZE=ON -DRZK_FUZZ=ON -DRZK_BENCH=OFF
  # Huge requests from crafted input must reach the code as a null answer
  # (std::bad_alloc), as they would from the C allocator.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [ "${1:-}" = "--coverage" ]; then
  build="${2:-$top/build-cov}"
  cov="-fprofile-instr-generate -fcoverage-mapping"
  CC=clang CXX=clang++ "$top/scripts/setup.sh" "$build" \
    -DCMAKE_BUILD_TYPE=Debug -DRZK_SANITIZE=ON -DRZK_FUZZ=ON -DRZK_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$cov" "-DCMAKE_CXX_FLAGS=$cov" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
    -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate
  exec "$top/scripts/fuzz_coverage.sh" "$build"
elif [ "${1:-}" = "--tsan" ]; then
  build="$top/build-tsan"
  CC=gcc CXX=g++ "$top/scripts/setup.sh" "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRZK_TSAN=ON -DRZK_BENCH=OFF
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  ctest --test-dir "$build" --output-on-failure -j"$jobs" -L '^(runtime|url_database_threads|engine|service)_' \
    -E 'Hoarding'  # a memory cap test, slow under TSan and not about threads
  exit 0
else
  build="$top/build"
  "$top/scripts/setup.sh" "$build"
fi

ctest --test-dir "$build" --output-on-failure -j"$jobs"
