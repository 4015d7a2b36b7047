#!/bin/sh
# The first run of every shared G-code job with the shipped tool crib, as a
# new user makes it: kerfo-sim JOB with no option but --no-progress. Prints a
# table row per job: its exit code, the seconds it took and the first line
# kerfo-sim wrote to standard error (the warning or the error a user reads).
#
#   bench/headless/kerfo-first-run-table.sh [KERFO_SIM] [GCODE_DIR] > table.md
#
# KERFO_SIM defaults to build/tarsk/kerfo-sim, GCODE_DIR to ../shared/gcode.
# Long jobs take minutes each on a loaded machine; run it on demand.
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
sim=${1:-$here/build/tarsk/kerfo-sim}
jobs=${2:-$here/../shared/gcode}
limit=${KERFO_FIRST_RUN_LIMIT:-900}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

echo "| job | exit | seconds | first message on standard error |"
echo "|---|---|---|---|"
find "$jobs" -type f \( -name '*.nc' -o -name '*.ngc' -o -name '*.gcode' \) | sort |
while read -r job; do
    start=$(date +%s.%N)
    timeout "$limit" "$sim" "$job" --no-progress >/dev/null 2>"$err"
    code=$?
    end=$(date +%s.%N)
    message=$(head -n 1 "$err" | sed 's/|/\\|/g' | cut -c1-220)
    [ "$code" = 124 ] && message="(stopped after $limit s) $message"
    printf '| %s | %s | %.1f | %s |\n' "${job#"$jobs"/}" "$code" \
        "$(echo "$end - $start" | bc)" "$message"
done
