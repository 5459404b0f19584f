#!/usr/bin/env bash
# The web page's test again and again: RUNS times in a row (default 10),
# then BUSY_RUNS times (default 3) while every core is busy with one
# `yes >/dev/null` each, which this script starts and ends itself.  Prints
# each run's outcome, its checks and its wall time; a failing run's output
# is kept in build-web/repeat-N.log.  Exits 1 if any run failed.
#
# usage: tests/web/repeat.sh [BUILD_WEB [BUILD]]   (after scripts/dev web)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
web=$(cd "${1:-$root/build-web}" && pwd)
build=$(cd "${2:-$root/build}" && pwd)
runs=${RUNS:-10}
busy_runs=${BUSY_RUNS:-3}

hogs=()
stop_hogs() {
    local p
    for p in "${hogs[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${hogs[@]}"; do wait "$p" 2>/dev/null || true; done
    hogs=()
}
trap stop_hogs EXIT

failed=0
n=0
one_run() { # one_run LABEL
    n=$((n + 1))
    local log="$web/repeat-$n.log" start end status=0
    start=$(date +%s%N)
    NODE_PATH="$web/node_modules" node "$root/tests/web/page_test.js" "$web/resitab.html" "$build/resitab" \
        >"$log" 2>&1 || status=$?
    end=$(date +%s%N)
    local oks
    oks=$(grep -c '^ok ' "$log" || true)
    local tenths=$(((end - start) / 100000000))
    printf '%s run %d: %s, %s checks passed, %d.%d s, load %s\n' "$1" "$n" \
        "$([ "$status" -eq 0 ] && echo passed || echo "FAILED (status $status)")" "$oks" \
        $((tenths / 10)) $((tenths % 10)) "$(cut -d' ' -f1 /proc/loadavg)"
    if [ "$status" -eq 0 ]; then
        rm -f "$log"
    else
        failed=$((failed + 1))
        echo "  output in $log"
    fi
}

for _ in $(seq "$runs"); do one_run idle; done
cores=$(nproc)
for _ in $(seq "$cores"); do
    yes >/dev/null &
    hogs+=($!)
done
echo "${#hogs[@]} busy loops started, one per core"
for _ in $(seq "$busy_runs"); do one_run busy; done
stop_hogs
echo "busy loops ended; $((runs + busy_runs - failed)) of $((runs + busy_runs)) runs passed"
[ "$failed" -eq 0 ]
