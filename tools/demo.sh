#!/usr/bin/env bash
# ./run.sh demo: crawls the sample gallery once the scan commands exist; until then it says so.
set -euo pipefail
cli=$1
shift
"$cli" --version
echo "The demo crawl needs the scan commands, which this version does not have yet." >&2
exit 0
