#!/usr/bin/env bash
# Sets up a fresh machine, builds Kerfo and runs every test: the full build
# under one Xvfb (tests that open windows need a display), then the GUI-free
# core again with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/build.sh build-asan -DKERFO_SANITIZE=ON -DKERFO_WITH_GUI=OFF -DKERFO_WITH_GL=OFF \
    -DKERFO_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
