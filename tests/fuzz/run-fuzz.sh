#!/bin/sh
# Builds the fuzz targets of the tool files with clang's libFuzzer (and
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for a bounded
# time.
#
#   tests/fuzz/run-fuzz.sh [seconds per target] [build dir]
#
# Defaults: 60 seconds, build-fuzz/ in the project. The working corpus grows in
# <build dir>/corpus/<target>/, seeded from tests/fuzz/corpus/<target>/. An
# input that crashes or breaks a property is kept in <build dir>/findings/;
# once the fault is mended, copy it into tests/fuzz/regressions/<target>/,
# where the normal test run replays it.
set -eu

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${2:-$root/build-fuzz}
cxx=${CXX_FUZZ:-clang++-14}
command -v "$cxx" >/dev/null 2>&1 || cxx=clang++

mkdir -p "$out/findings"
sources="$root/tools/ToolClass.cpp $root/tools/WideText.cpp $root/tools/ToolArchive.cpp
         $root/tools/ToolDatabase.cpp $root/tools/ToolTable.cpp $here/FuzzTargets.cpp"
flags="-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I$root/tools -I$here"

status=0
for target in tool_database tool_table; do
    echo "== building fuzz_$target"
    # shellcheck disable=SC2086
    "$cxx" $flags $sources "$here/fuzz_$target.cpp" -o "$out/fuzz_$target"
    mkdir -p "$out/corpus/$target"
    seeds="$here/corpus/$target"
    [ "$target" = tool_table ] && cp "$root/resources/starter-tools.txt" "$out/corpus/$target/"
    echo "== running fuzz_$target for $seconds s"
    log="$out/fuzz_$target.log"
    if "$out/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$out/findings/$target-" \
        "$out/corpus/$target" "$seeds" "$here/regressions/$target" >"$log" 2>&1; then
        echo "   no findings"
    else
        echo "   FINDING: see $log and $out/findings/"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$log" || true
done
exit $status
