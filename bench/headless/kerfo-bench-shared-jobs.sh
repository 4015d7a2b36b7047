#!/bin/bash
# Every shared job by others through one kerfo-sim, on the job's own (fitted)
# stock: the fitted stock, the removed volume, the wall time and whether the
# job was simulated at all. For comparing two builds (before and after a
# change to the stock or the engine). Long: run on demand, niced.
#   kerfo-bench-shared-jobs.sh KERFO_SIM [RESOLUTION]
# KERFO_TOOLS (kerfo-tools), KERFO_GCODE (the shared jobs) and KERFO_TABLES
# (tool tables named JOB-tools.txt) default to the build and source trees
# beside this script. A job whose tools the default database lacks is cut
# with --what-if 1 (the 6 mm end mill) and marked so.
set -u
sim=${1:?usage: kerfo-bench-shared-jobs.sh KERFO_SIM [RESOLUTION]}
res=${2:-Med}
here=$(cd "$(dirname "$0")/../.." && pwd)
tools=${KERFO_TOOLS:-$(dirname "$sim")/kerfo-tools}
gcode=${KERFO_GCODE:-$here/../shared/gcode}
tables=${KERFO_TABLES:-$here/tests/headless/data}
limit=${KERFO_TIME_LIMIT:-300}
work=$(mktemp -d /tmp/kerfo-bench-shared.XXXXXX)
trap 'rm -rf "$work"' EXIT

value() { sed -n "s/^$1: //p" "$2" | head -1; }

printf '%-45s %-9s %10s %16s  %s\n' job "wall s" steps "removed volume" "stock / outcome"
find "$gcode" -type f \( -name '*.nc' -o -name '*.ngc' -o -name '*.gcode' \) | sort |
    while read -r file; do
        name=$(basename "$file")
        job=${name%.*}
        out="$work/out.txt"
        args=()
        if [ -f "$tables/$job-tools.txt" ] && [ -x "$tools" ] &&
            "$tools" import "$tables/$job-tools.txt" "$work/$job.dat" >/dev/null 2>&1; then
            args=(--tools "$work/$job.dat")
        fi
        note=""
        timeout "$limit" nice -n 10 "$sim" "$file" "${args[@]}" --resolution "$res" \
            --no-crash-check --no-progress >"$out" 2>"$out.err"
        code=$?
        if [ $code -ne 0 ] && grep -q "lacks" "$out.err"; then
            note="(what if T1) "
            timeout "$limit" nice -n 10 "$sim" "$file" "${args[@]}" --resolution "$res" \
                --what-if 1 --no-crash-check --no-progress >"$out" 2>"$out.err"
            code=$?
        fi
        rel=${file#"$gcode"/}
        if [ $code -eq 124 ]; then
            printf '%-45s %-9s %10s %16s  %s\n' "$rel" ">$limit" - - "${note}timed out"
        elif [ $code -ne 0 ]; then
            printf '%-45s %-9s %10s %16s  %s\n' "$rel" - - - \
                "${note}refused: $(tail -1 "$out.err" | cut -c1-80)"
        else
            stock=$(value Stock "$out")
            printf '%-45s %-9s %10s %16s  %s\n' "$rel" "$(value "Wall time" "$out" | cut -d' ' -f1)" \
                "$(value Steps "$out")" "$(value "Removed volume" "$out")" "${note}${stock}"
        fi
    done
