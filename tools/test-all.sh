#!/usr/bin/env bash
# Builds tkv and runs every test: the optimised build and the sanitizer
# build (AddressSanitizer + UndefinedBehaviorSanitizer), each through its
# CMake workflow preset, and the Python package's tests.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-debian.sh
cmake --workflow --preset default
tools/test-python.sh
cmake --workflow --preset asan
tools/fuzz.sh 30
