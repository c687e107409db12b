#!/bin/sh
# Runs a test program once more when LeakSanitizer's own stop-the-world tracer crashed at exit
# after every test had passed: a known fault of the sanitizer runtime, not of the code under
# test, that reports no leak either way. Any other failure stands as it is.
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
"$@" >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
if [ "$status" -ne 0 ] \
    && grep -q "Tracer caught signal" "$err" \
    && grep -q "LeakSanitizer has encountered a fatal error" "$err" \
    && ! grep -q "Sanitizer:" "$err" \
    && grep -q "^\[  PASSED  \]" "$out" \
    && ! grep -q "^\[  FAILED  \]" "$out"; then
    echo "lsan_tracer_retry: the leak checker's tracer crashed after the tests passed; running again" >&2
    exec "$@"
fi
exit "$status"
