#!/usr/bin/env bash
# Runs a command with the settings of the sanitizer build: AddressSanitizer
# with leak detection, UndefinedBehaviorSanitizer with stack traces, and the
# leak suppressions for the system libraries under us (never for our code).
#   scripts/sanitizer-env.sh ctest --test-dir build-asan ...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# intercept_tls_get_addr=0: the runtime's record of each thread's dynamic TLS
# blocks guesses a block's bounds from the bytes before it, which with this
# glibc now and then yields a wild range that crashes LeakSanitizer's tracer at
# exit. The blocks are heap blocks reachable from the thread's DTV, so the leak
# check finds what they hold without that record.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
exec "$@"
