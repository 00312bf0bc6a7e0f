#!/usr/bin/env bash
# Installs what is needed, builds the stand-alone program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cmake --build build --target Velmora_Standalone -j "$(nproc)"
exec build/Velmora_artefacts/Release/Standalone/Velmora "$@"
