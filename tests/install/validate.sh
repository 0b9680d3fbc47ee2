#!/usr/bin/env bash
# Runs a validator (TOOL ARGS...), or reports the test as skipped (77) when
# the tool is not installed.
if ! command -v "$1" >/dev/null; then
  echo "$1 is not installed (scripts/debian-packages.txt lists it)"
  exit 77
fi
exec "$@"
