#!/usr/bin/env bash
# The Java side's tests beyond CTest: the Maven build of tkv.jar (libtkv built
# by CMake first) with its JUnit tests under -Xcheck:jni, the streams of a few
# hundred MB included, then the Spark example on a generated tree, compared
# with the tool's own conversions.  Run by tools/test-all.sh after the
# optimised build; installs Maven and a JDK when the machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/.."

TKV_SETUP_EXTRA="maven python3 ${TKV_SETUP_EXTRA:-}" tools/setup-debian.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
mvn -B -f java/pom.xml verify 2>&1 | tee "$log"
# -Xcheck:jni reports problems as warnings, which must fail the run.
# (Surefire keeps what the JVM itself prints in its reports, *.dumpstream.)
if grep -rqs "WARNING in native method" "$log" java/target/surefire-reports; then
  echo "JNI warnings in the Java tests" >&2
  exit 1
fi
echo "java: Maven build and tests took $(( $(date +%s) - start )) s"

# The Spark test compares with the tool of the same build.
cmake --build --preset default --target tkv_cli >/dev/null
examples/spark/test.sh
