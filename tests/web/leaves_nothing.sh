#!/usr/bin/env bash
# The web page's test leaves nothing behind in $TMPDIR, nor a browser
# running, when it fails (a page that is not the program's: it fails at its
# first step) and when SIGTERM stops it (a page that never gets ready: it is
# stopped while it waits).  Exit 77, a skip, where the page's test skips.
#
# usage: leaves_nothing.sh PAGE_TEST_JS RESITAB_BINARY
set -uo pipefail

page_test=$1
binary=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
printf '<!doctype html><title>x</title><body data-ready="true"></body>\n' >"$work/broken.html"
printf '<!doctype html><title>x</title><body></body>\n' >"$work/stuck.html"
failed=0

# A run's end: its status as expected, and nothing left, neither files in
# its TMPDIR nor a browser with a profile there.
ended() { # ended STATUS WANT LOG WHAT
    local files procs
    if [ "$1" -ne "$2" ]; then
        echo "not ok - $4 ends with status $2, not $1"
        cat "$3"
        failed=1
    fi
    files=$(cd "$work/tmp" && find . -mindepth 1 -maxdepth 2 | sort | tr '\n' ' ')
    procs=$(pgrep -f -- "--user-data-dir=$work/tmp/" | tr '\n' ' ')
    if [ -n "$files$procs" ]; then
        echo "not ok - $4 leaves nothing behind: files: $files processes: $procs"
        failed=1
    else
        echo "ok - $4 leaves nothing behind"
    fi
}

TMPDIR=$work/tmp node "$page_test" "$work/broken.html" "$binary" >"$work/failing.log" 2>&1
status=$?
[ "$status" -eq 77 ] && { cat "$work/failing.log"; exit 77; }
ended "$status" 1 "$work/failing.log" "a page test that fails"

TMPDIR=$work/tmp node "$page_test" "$work/stuck.html" "$binary" >"$work/stopped.log" 2>&1 &
pid=$!
# Stopped once its browser runs: the profile in its folder has files.
for _ in $(seq 600); do
    compgen -G "$work/tmp/resitab-web-*/profile/*" >/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if ! compgen -G "$work/tmp/resitab-web-*/profile/*" >/dev/null; then
    echo "not ok - the page's test starts its browser (it did not within 60 s)"
    cat "$work/stopped.log"
    failed=1
fi
kill -TERM "$pid" 2>/dev/null
wait "$pid"
ended $? 143 "$work/stopped.log" "a page test stopped by SIGTERM"
exit "$failed"
