#!/usr/bin/env bash
# Builds everything (plug-in, windows, OpenGL) with AddressSanitizer and
# UndefinedBehaviorSanitizer, asserts on, into build-asan/, and runs the whole
# test suite there under one Xvfb. Called by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build-asan -DKERFO_SANITIZE=ON -DKERFO_WITH_GUI=ON -DKERFO_WITH_GL=ON -DKERFO_BUILD_BENCH=OFF
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    scripts/sanitizer-env.sh ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
