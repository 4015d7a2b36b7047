#!/usr/bin/env bash
# Sets up a fresh machine, builds Kerfo and runs every test: the full build
# under one Xvfb (tests that open windows need a display), then everything
# again with AddressSanitizer and UndefinedBehaviorSanitizer, asserts on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/test-sanitizers.sh
