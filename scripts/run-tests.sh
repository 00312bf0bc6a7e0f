#!/usr/bin/env bash
# Installs what is needed, builds everything (both deliverables, the tests and
# the benchmark) and runs every test. Tests that need a display get their own
# virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
