#!/usr/bin/env bash
# Builds the converter and its tests (installing missing Debian packages
# first) and runs every test with CTest. Extra arguments go to ctest,
# for example ./test.sh -R Probe.
#
#   ./test.sh --asan [ctest args]   address + undefined behaviour sanitizers,
#                                   in build-asan (the whole suite; CI adds
#                                   -L sanitize for its selection)
#   ./test.sh --tsan [ctest args]   thread sanitizer, in build-tsan: the tests
#                                   labelled sanitize-threads (the component's
#                                   and the player's threads, the dispatcher),
#                                   building only what they need
#
# QV_BUILD_TARGET=qv_sanitize_tests builds only what the tests labelled
# sanitize need (CI's address sanitizer run: ./test.sh --asan -L sanitize).
# A build folder named build-asan or build-tsan (QV_BUILD_DIR) gets that
# sanitizer when it is configured for the first time.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)

sanitize=""
case "${1:-}" in
  --asan) sanitize=address; shift ;;
  --tsan) sanitize=thread; shift ;;
esac
case "$sanitize" in
  address) build_dir=${QV_BUILD_DIR:-$root/build-asan} ;;
  thread) build_dir=${QV_BUILD_DIR:-$root/build-tsan} ;;
  *) build_dir=${QV_BUILD_DIR:-$root/build} ;;
esac
if [ -z "$sanitize" ] && [ ! -f "$build_dir/CMakeCache.txt" ]; then
  case "$(basename "$build_dir")" in
    build-asan) sanitize=address ;;
    build-tsan) sanitize=thread ;;
  esac
fi
export QV_BUILD_DIR=$build_dir

# Run-time settings of the sanitizer builds (ignored by the others). Reports
# fail the test that causes them: the address and undefined behaviour
# checks stop at the first one, the thread checker exits with status 66.
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt:print_suppressions=0 ${LSAN_OPTIONS:-}"
export TSAN_OPTIONS="suppressions=$root/tests/tsan-suppressions.txt:second_deadlock_stack=1 ${TSAN_OPTIONS:-}"

ctest_args=("$@")
if [ "$sanitize" = thread ] && [[ " $* " != *" -L "* ]] && [[ " $* " != *" -R "* ]]; then
  ctest_args=(-L sanitize-threads "$@")
  export QV_BUILD_TARGET=${QV_BUILD_TARGET:-qv_sanitize_threads_tests}
fi

cmake_args=()
[ -n "$sanitize" ] && cmake_args=("-DQV_SANITIZE=$sanitize")
"$root/scripts/prepare.sh" "${cmake_args[@]}" || { echo "test.sh: build failed" >&2; exit 1; }

start=$(date +%s)
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "${ctest_args[@]}" 2>&1 |
  tee "$build_dir/last-test-run.log"
rc=${PIPESTATUS[0]}
elapsed=$(( $(date +%s) - start ))

echo
echo "==== test summary ===="
grep -E 'tests passed|tests failed' "$build_dir/last-test-run.log" | tail -n 1
echo "time: ${elapsed}s, log: $build_dir/last-test-run.log"
if [ "$rc" -eq 0 ]; then echo "RESULT: all tests passed"; else echo "RESULT: FAILED (ctest exit code $rc)"; fi
exit "$rc"
