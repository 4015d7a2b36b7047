#!/usr/bin/env bash
# Builds everything (plug-in, windows, OpenGL) with AddressSanitizer and
# UndefinedBehaviorSanitizer, asserts on, into build-asan/, and runs the whole
# test suite there under one Xvfb. Called by scripts/test.sh.
#
# A test whose only fault is LeakSanitizer's own crash at exit (its tracer
# thread's segmentation fault, after the test passed) runs once more; see
# scripts/lsan-tracer-crashes.py. Every other failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build-asan -DKERFO_SANITIZE=ON -DKERFO_WITH_GUI=ON -DKERFO_WITH_GL=ON -DKERFO_BUILD_BENCH=OFF

results="$PWD/build-asan/Testing/sanitizer-suite.xml"
suite() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        scripts/sanitizer-env.sh ctest --test-dir build-asan --output-on-failure -j"$(nproc)" \
        --test-output-size-failed 4000000 --output-junit "$results" "$@"
}
if suite; then
    exit 0
fi
if ! crashed=$(scripts/lsan-tracer-crashes.py "$results"); then
    exit 1
fi
echo "LeakSanitizer's tracer crashed at the exit of these tests, which passed; running them again:"
echo "$crashed" | sed 's/^/    /'
suite --rerun-failed
