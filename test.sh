#!/usr/bin/env bash
# Builds the converter and its tests (installing missing Debian packages
# first) and runs every test with CTest. Extra arguments go to ctest,
# for example ./test.sh -R Probe.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build_dir=${QV_BUILD_DIR:-$root/build}

"$root/scripts/prepare.sh" || { echo "test.sh: build failed" >&2; exit 1; }

# Used by the thread sanitizer build only (see README.md).
export TSAN_OPTIONS="suppressions=$root/tests/tsan-suppressions.txt ${TSAN_OPTIONS:-}"

start=$(date +%s)
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "$@" 2>&1 | tee "$build_dir/last-test-run.log"
rc=${PIPESTATUS[0]}
elapsed=$(( $(date +%s) - start ))

echo
echo "==== test summary ===="
grep -E 'tests passed|tests failed' "$build_dir/last-test-run.log" | tail -n 1
echo "time: ${elapsed}s, log: $build_dir/last-test-run.log"
if [ "$rc" -eq 0 ]; then echo "RESULT: all tests passed"; else echo "RESULT: FAILED (ctest exit code $rc)"; fi
exit "$rc"
