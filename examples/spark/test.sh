#!/usr/bin/env bash
# Test of the Spark example: runs run.sh on a generated tree of mixed
# encodings and compares every output with the tool's own conversion.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=${TKV_TOOL:-$root/build/default/cli/tkv}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_fixture.py" "$work/src"
start=$(date +%s)
"$here/run.sh" "$work/src" "$work/dst"
echo "spark example: run.sh took $(( $(date +%s) - start )) s"
python3 "$here/check_outputs.py" "$work/src" "$work/dst" "$tool"
