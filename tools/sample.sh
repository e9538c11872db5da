#!/usr/bin/env bash
# Builds the tkv tool and runs it on the sample texts: judges each one, then
# converts the Shift_JIS sample to UTF-8 with CR LF line endings.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-debian.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tkv_cli
tkv=build/default/cli/tkv

echo "== judging the samples (tkv -E -l -H data/samples/sample.*)"
"$tkv" -E -l -H data/samples/sample.* || true   # a judging run exits with 1
echo
echo "== converting the Shift_JIS sample to UTF-8 with CR LF (tkv -E -v -d u8 -L da)"
"$tkv" -E -v -d u8 -L da data/samples/sample.sjis.txt | head -n 5
