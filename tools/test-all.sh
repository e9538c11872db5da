#!/usr/bin/env bash
# Builds tkv and runs every test: the optimised build and the sanitizer
# build (AddressSanitizer + UndefinedBehaviorSanitizer), each through its
# CMake workflow preset, the clang build, the Windows x86-64 build under Wine
# and the Linux arm64 build under qemu (library and tool tests only), the
# Python package's tests, the DuckDB extension's tests (its own workflow
# preset), the Java side's Maven tests and Spark example, the
# JavaScript package (WebAssembly, Node.js and headless Chromium), the fuzz
# targets and the release artefacts installed in fresh places.
#
# Every part runs even when one before it failed; the run ends with a table
# of each part's passed and failed tests and its time, and fails if any part
# did.  Each part's whole output is in build/test-all/<part>.log.
#   tools/test-all.sh [part...]     (default: all, in the order below)
set -uo pipefail
cd "$(dirname "$0")/.."

# The release comes last: it packs the native, arm64 and Windows libraries
# and the WebAssembly module that the parts before it built.
all_parts=(default clang python duckdb java asan js fuzz aarch64 mingw release)
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=("${all_parts[@]}")

logs=build/test-all
mkdir -p "$logs"

run_part() {
  case $1 in
    default|clang|asan) cmake --workflow --preset "$1" ;;
    # Wine and qemu: the library's and the tool's tests (not Java or JS).
    aarch64|mingw) tools/test-cross.sh "$1" ;;
    python) tools/test-python.sh ;;
    duckdb) tools/test-duckdb.sh ;;
    java) tools/test-java.sh ;;
    js) tools/test-js.sh ;;
    fuzz) tools/fuzz.sh 30 ;;
    release) tools/test-release.sh ;;
    *) echo "unknown part $1" >&2; return 2 ;;
  esac
}

# Passed and failed counts from a part's output, by the runner's own
# closing lines (CTest, pytest, Maven Surefire, node's test runner, the fuzz
# script, the release test).
count() {
  local log=$1
  python3 - "$log" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
passed = failed = 0
for m in re.finditer(r"tests passed, (\d+) tests failed out of (\d+)", text):
    failed += int(m.group(1)); passed += int(m.group(2)) - int(m.group(1))
# pytest: "1 failed, 10 passed, 2 skipped in 1.2s", with or without rules.
for m in re.finditer(r"^(?:=+ )?((?:\d+ \w+, )*\d+ \w+) in [\d.]+s\b", text, re.M):
    for n, word in re.findall(r"(\d+) (\w+)", m.group(1)):
        if word == "passed": passed += int(n)
        elif word in ("failed", "errors", "error"): failed += int(n)
# Maven prints a total per module after the per-class lines.
for m in re.finditer(r"^\[\w+\] Tests run: (\d+), Failures: (\d+), Errors: (\d+), Skipped: (\d+)\s*$", text, re.M):
    bad = int(m.group(2)) + int(m.group(3))
    failed += bad; passed += int(m.group(1)) - bad - int(m.group(4))
for m in re.finditer(r"^(?:#|\u2139) pass (\d+)\s*$", text, re.M):
    passed += int(m.group(1))
for m in re.finditer(r"^(?:#|\u2139) fail (\d+)\s*$", text, re.M):
    failed += int(m.group(1))
for m in re.finditer(r"^(fuzz|release): (\d+) passed, (\d+) failed\s*$", text, re.M):
    passed += int(m.group(2)); failed += int(m.group(3))
print(passed, failed)
PY
}

tools/setup-debian.sh || exit 1

declare -A result passed failed seconds
overall=0
for part in "${parts[@]}"; do
  echo "=== $part"
  start=$(date +%s)
  run_part "$part" 2>&1 | tee "$logs/$part.log"
  rc=${PIPESTATUS[0]}
  seconds[$part]=$(( $(date +%s) - start ))
  read -r passed[$part] failed[$part] < <(count "$logs/$part.log")
  if [ "$rc" -eq 0 ]; then result[$part]=ok; else result[$part]=FAILED; overall=1; fi
done

total_passed=0
total_failed=0
total_seconds=0
echo
printf '%-10s %-7s %8s %8s %9s\n' part result passed failed time
for part in "${parts[@]}"; do
  printf '%-10s %-7s %8d %8d %6d:%02d\n' "$part" "${result[$part]}" "${passed[$part]}" "${failed[$part]}" \
    $(( seconds[$part] / 60 )) $(( seconds[$part] % 60 ))
  total_passed=$(( total_passed + passed[$part] ))
  total_failed=$(( total_failed + failed[$part] ))
  total_seconds=$(( total_seconds + seconds[$part] ))
done
printf '%-10s %-7s %8d %8d %6d:%02d\n' all "$([ $overall -eq 0 ] && echo ok || echo FAILED)" \
  "$total_passed" "$total_failed" $(( total_seconds / 60 )) $(( total_seconds % 60 ))
echo "total: $total_passed passed, $total_failed failed"
exit $overall
