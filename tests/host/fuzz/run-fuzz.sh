#!/bin/sh
# Builds the G-code reader's libFuzzer target (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#
#   tests/host/fuzz/run-fuzz.sh [seconds] [build dir]
#
# Defaults: 120 seconds, build-fuzz-host/ in the project. Seeds: the canned
# cycle jobs and the small arc jobs of ../shared/gcode, the heads of the jobs
# with a subroutine and with work offsets, and seeds/ here (subroutines,
# control flow, coordinate systems, Fanuc subprograms). Findings land in
# <build dir>/findings/.
set -eu
seconds=${1:-120}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${2:-$root/build-fuzz-host}
shared=$(cd "$root/../shared/gcode" && pwd)
cxx=${CXX_FUZZ:-clang++-14}
command -v "$cxx" >/dev/null 2>&1 || cxx=clang++
mkdir -p "$out/corpus" "$out/findings" "$out/seeds"
cp "$shared"/linuxcnc/canned/*.ngc "$shared"/cncjs/arc-*.gcode "$shared"/cncjs/circle*.gcode \
   "$shared"/cncjs/helical-thread-milling.gcode "$out/seeds/"
head -c 4000 "$shared/linuxcnc/3D_Chips.ngc" > "$out/seeds/chips-head.ngc"
head -c 4000 "$shared/linuxcnc/arcspiral.ngc" > "$out/seeds/arcspiral-head.ngc"
sed -n '800,840p' "$shared/others/estlcam10-enclosure.nc" > "$out/seeds/estlcam-sub.nc"
head -c 4000 "$shared/camotics/botomata_bottom.nc" > "$out/seeds/botomata-head.nc"
cp "$here"/seeds/* "$here"/regressions/* "$out/seeds/"
"$cxx" -std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I"$root" "$root"/host/core/GCode*.cpp \
    "$here/fuzz_gcode_reader.cpp" -o "$out/fuzz_gcode_reader"
"$out/fuzz_gcode_reader" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -dict="$here/gcode.dict" \
    -artifact_prefix="$out/findings/" "$out/corpus" "$out/seeds"
