#!/usr/bin/env bash
# Runs a test program and fails it when it ends before its test runner finished, whatever the
# exit code: a Windows program ended by another process or by Wine ends with code 0 under Wine.
#   run-gtest.sh MARKER PROGRAM_MARKER COMMAND...
# MARKER is a file the runner removes once every case has run and its results are written;
# PROGRAM_MARKER names the same file as the program sees it.
marker=$1
program_marker=$2
shift 2
# Made before the start, so that an end before the runner even begins counts too.
printf 0 >"$marker" || exit 1
TEST_PREMATURE_EXIT_FILE=$program_marker "$@"
code=$?
if [ -e "$marker" ]; then
  rm -f "$marker"
  echo "the test program ended (exit code $code) before its runner finished: its results are incomplete" >&2
  [ "$code" -eq 0 ] && code=1
fi
exit "$code"
