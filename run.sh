#!/usr/bin/env bash
# Builds the program and the sample game (Release) and starts it in
# build/game/. With KIV_DRIVER=headless and KIV_SCENARIO set it runs headless.
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF -DKIV_BENCH=OFF >/dev/null
cmake --build build
cd build/game
exec ./kiv
