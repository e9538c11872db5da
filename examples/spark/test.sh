#!/usr/bin/env bash
# Test of the Spark example: runs run.sh on a generated tree of mixed
# encodings and compares every output with the tool's own conversion; runs it
# again to see that only changed files are converted, and without a SRC; then
# the JUnit tests of Spark's readers with the tkv- charsets and of the SQL
# functions, in one local session.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=${TKV_TOOL:-$root/build/default/cli/tkv}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL spark example: $*" >&2
  exit 1
}

python3 "$here/make_fixture.py" "$work/src"
start=$(date +%s)
"$here/run.sh" "$work/src" "$work/dst" | tee "$work/first.txt"
echo "spark example: run.sh took $(( $(date +%s) - start )) s"
python3 "$here/check_outputs.py" "$work/src" "$work/dst" "$tool"
grep -qx "converted 13 files, 0 up to date, 1 undecided; manifest in file:$work/dst/manifest.tsv" "$work/first.txt" \
  || fail "the first run counts 13 converted files and 1 undecided"
crc=$(find "$work/dst" -name '*.crc')
[ -z "$crc" ] || fail "checksum files in the output: $crc"

# Again: nothing to convert (Spark is not even started); then one input
# changed, one removed, one made undecided.
cp "$work/dst/manifest.tsv" "$work/manifest.before"
start=$(date +%s)
"$here/run.sh" "$work/src" "$work/dst" | tee "$work/second.txt"
echo "spark example: the run with nothing to do took $(( $(date +%s) - start )) s"
grep -q "^converted 0 files, 13 up to date, 1 undecided;" "$work/second.txt" || fail "the second run converts nothing"
cmp -s "$work/manifest.before" "$work/dst/manifest.tsv" || fail "the second run changes the manifest"
touch "$work/src/euc/nested/deep/notes.txt"
rm "$work/src/ascii.txt"
printf '\202\240' >"$work/src/utf32/le.txt"
"$here/run.sh" "$work/src" "$work/dst" | tee "$work/third.txt"
grep -q "^converted 1 file, 10 up to date, 2 undecided, 1 outputs of removed inputs deleted;" "$work/third.txt" \
  || fail "the third run converts the changed files and deletes the removed one's output"
[ ! -e "$work/dst/ascii.txt" ] || fail "the output of a removed input is left"
[ ! -e "$work/dst/utf32/le.txt" ] || fail "the output of an input now undecided is left"
python3 "$here/check_outputs.py" "$work/src" "$work/dst" "$tool"

# A missing SRC: one line, no stack trace.
if "$here/run.sh" "$work/missing" "$work/dst2" >"$work/missing.out" 2>&1; then
  fail "a missing SRC is not an error"
fi
[ "$(wc -l <"$work/missing.out")" -eq 1 ] && grep -q "does not exist" "$work/missing.out" \
  || fail "a missing SRC is not reported in one line: $(cat "$work/missing.out")"

start=$(date +%s)
mvn -B -q -f "$here/pom.xml" test -Dtkv.tool="$tool"
echo "spark example: the JUnit tests took $(( $(date +%s) - start )) s"
