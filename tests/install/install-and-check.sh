#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a scratch prefix with `cmake --install`
# and runs check-installed.sh on it.
#   install-and-check.sh BUILD_DIR CLIP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$1" --prefix "$scratch/usr" >/dev/null
"$here/check-installed.sh" "$scratch/usr" "$2"
