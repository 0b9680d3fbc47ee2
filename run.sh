#!/usr/bin/env bash
# Builds the converter (installing missing Debian packages first) and starts it.
#   ./run.sh                    opens the main window
#   ./run.sh --convert FILE...  converts without a window (see --help)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/prepare.sh" >&2
exec "${QV_BUILD_DIR:-$root/build}/bin/quorvex" "$@"
