#!/usr/bin/env bash
# The leak judge: a report with a frame under the checkout fails, one wholly
# inside system libraries passes; run mode keeps a program's own failure.
set -u
judge=$(dirname "$0")/leak-judge
root=/checkout
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
fail=0
report() { # frames of the second leak
  cat <<LOG
==41==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 120 byte(s) in 1 object(s) allocated from:
    #0 0x7f80b74b78d5 in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69
    #1 0x7f8095abfed5 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5eed5)

Indirect leak of 56 byte(s) in 1 object(s) allocated from:
$1

SUMMARY: AddressSanitizer: 176 byte(s) leaked in 2 allocation(s).
LOG
}
report "    #0 0x7f80b74b83b7 in __interceptor_calloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:77
    #1 0x7f809658edd3  (/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0+0x8edd3)" >"$dir/system.log"
report "    #0 0x7f80b74b83b7 in __interceptor_calloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:77
    #1 0x7f8095abfed5 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5eed5)
    #2 0x55d0c0 in kivo::playback::GstEngine::open() $root/src/playback/GstEngine.cpp:310" >"$dir/ours.log"
"$judge" "$root" "$dir/system.log" 2>/dev/null || { echo "system leaks failed the judge"; fail=1; }
"$judge" "$root" "$dir/ours.log" 2>/dev/null && { echo "a leak of ours passed the judge"; fail=1; }
"$judge" "$root" "$dir/ours.log" 2>&1 | grep -q "GstEngine.cpp:310" || { echo "the judge did not show our frame"; fail=1; }
# Run mode: the leak check's 23 with system leaks and passing totals is 0;
# failing totals, an ASan error or another status stay failures.
run() { "$judge" "$root" -- bash -c "$1" >/dev/null 2>&1; echo $?; }
[ "$(run "echo 'Totals: 3 passed, 0 failed'; cat $dir/system.log >&2; exit 23")" = 0 ] || { echo "run: system leaks failed"; fail=1; }
[ "$(run "echo 'Totals: 3 passed, 0 failed'; cat $dir/ours.log >&2; exit 23")" = 1 ] || { echo "run: our leak passed"; fail=1; }
[ "$(run "echo 'Totals: 2 passed, 1 failed'; cat $dir/system.log >&2; exit 23")" = 23 ] || { echo "run: a failed test passed"; fail=1; }
[ "$(run "echo 'ERROR: AddressSanitizer: heap-use-after-free' >&2; cat $dir/system.log >&2; exit 23")" = 23 ] || { echo "run: an ASan error passed"; fail=1; }
[ "$(run "exit 4")" = 4 ] || { echo "run: the program's status was lost"; fail=1; }
[ $fail -eq 0 ] && echo "leak judge: 8 checks passed"
exit $fail
