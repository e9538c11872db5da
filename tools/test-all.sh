#!/usr/bin/env bash
# Builds tkv and runs every test: the optimised build and the sanitizer
# build (AddressSanitizer + UndefinedBehaviorSanitizer), each through its
# CMake workflow preset.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-debian.sh
cmake --workflow --preset default
cmake --workflow --preset asan
tools/fuzz.sh 30
