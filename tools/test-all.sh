#!/usr/bin/env bash
# Builds tkv and runs every test: the optimised build and the sanitizer
# build (AddressSanitizer + UndefinedBehaviorSanitizer), each through its
# CMake workflow preset, the Python package's tests, the DuckDB extension's
# tests (its own workflow preset), the Java side's Maven
# tests and Spark example, the JavaScript package (WebAssembly, Node.js and
# headless Chromium) and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-debian.sh
cmake --workflow --preset default
tools/test-python.sh
tools/test-duckdb.sh
tools/test-java.sh
cmake --workflow --preset asan
tools/test-js.sh
tools/fuzz.sh 30
