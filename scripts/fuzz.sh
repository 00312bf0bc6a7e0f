#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs them over their seed
# corpora, one process each, with a memory limit and a per-input time limit.
#
#   bash scripts/fuzz.sh                 every target for an hour
#   bash scripts/fuzz.sh StateBlock 600  one target for ten minutes
#
# New inputs go to build-fuzz/corpus/<Target> (the corpus in the tree stays as
# it is); crashes, leaks and timeouts to build-fuzz/findings/<Target>; the log
# of each run to build-fuzz/logs/<Target>.log. The exit status is 1 when any
# target found something.
#
# Each target runs in libFuzzer's fork mode with one worker: a crash, a leak
# or an allocation past the memory limit ends the run, while an input over the
# time limit is kept in findings/ and the run goes on. The limit is wall-clock
# time, so on a loaded machine it also fires on inputs that are not slow;
# replay each timeout-* file alone (`build-fuzz/fuzz/velmora_fuzz_<Target>
# <file>`) to tell a real hang from a busy machine.
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-all}"
seconds="${2:-3600}"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"

bash scripts/install-dependencies.sh
missing=()
for package in clang-14 libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# -O1 keeps the instrumented build quick to make and the stack traces exact.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
    -DVELMORA_BUILD_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cmake --build build-fuzz --target velmora_fuzz_all -j "$jobs"

if [ "$target" = "all" ]; then
    mapfile -t targets < <(sed -n 's/^VELMORA_FUZZ_TARGET (\([A-Za-z]*\)).*/\1/p' fuzz/FuzzTargets.inc)
else
    targets=("$target")
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

pids=()
for name in "${targets[@]}"; do
    binary="build-fuzz/fuzz/velmora_fuzz_$name"
    [ -x "$binary" ] || { echo "no fuzz target $name" >&2; exit 2; }
    mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name" build-fuzz/logs
    dictionary=()
    [ -f "fuzz/dictionaries/$name.dict" ] && dictionary=("-dict=fuzz/dictionaries/$name.dict")
    "$binary" "build-fuzz/corpus/$name" "fuzz/corpus/$name" "${dictionary[@]}" \
        -fork=1 -ignore_timeouts=1 -rss_limit_mb=1024 -timeout=2 -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$name/" > "build-fuzz/logs/$name.log" 2>&1 &
    pids+=("$!")
    echo "started $name (log build-fuzz/logs/$name.log)"
done

status=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "${targets[$i]}: found something, see build-fuzz/logs/${targets[$i]}.log" >&2
        status=1
    fi
done
exit "$status"
