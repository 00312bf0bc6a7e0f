#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs the whole test suite there; any report fails its
# test. The crash-note tests that install signal handlers or fault on purpose
# are the only ones left out: the sanitizer takes over the very signals they
# raise and handle.
#
#   bash scripts/sanitize.sh            build with every core, then run
#   SANITIZE_JOBS=4 bash scripts/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${SANITIZE_JOBS:-$(nproc)}"
bash scripts/install-dependencies.sh

# GCC 12's null-pointer checks make a comparison of a function's address with
# nullptr no longer a constant expression, which the tables' compile-time
# completeness checks rely on; AddressSanitizer still reports a null access.
# The dynamic-type check takes any base class placed more than 1 MiB into its
# object for a broken one, and test fixtures that hold a whole processor place
# their parameter interface further in than that.
flags="-fsanitize=address,undefined -fno-sanitize=null,nonnull-attribute,returns-nonnull-attribute,vptr -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" \
    -DVELMORA_BUILD_BENCH=OFF -DVELMORA_SANITIZER_BUILD=ON
cmake --build build-sanitize -j "$jobs"

# allocator_may_return_null: a failed allocation throws std::bad_alloc as it
# does without the sanitizer, which the tests of allocation failure rely on.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:allocator_may_return_null=1:suppressions=$PWD/scripts/sanitize-address.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize-leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 1800 \
    -E "CrashNoteOwnFault|CrashNoteForeignFault|CrashNoteHandled|CrashNoteInstallation|CrashNoteProcesses"
