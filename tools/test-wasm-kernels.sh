#!/usr/bin/env bash
# The comparison of the Unicode kernels with one character per step
# (tests/lib/convert/convert_simd_test.cpp) and of the judging masks with
# byte loops (tests/lib/judge/judge_masks_test.cpp) inside the WebAssembly build,
# where the unit tests do not otherwise run: built with Emscripten and
# WebAssembly SIMD against the library of the JavaScript package's build
# (build/js-wasm, made by `npm --prefix js run build`), GoogleTest from
# Debian's sources, run by Node.js with the test data read from the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

TKV_SETUP_EXTRA="emscripten googletest ${TKV_SETUP_EXTRA:-}" tools/setup-debian.sh
lib=build/js-wasm/lib/libtkv.a
[ -f "$lib" ] || { echo "$lib is missing: build the JavaScript package first" >&2; exit 1; }

gt=/usr/src/googletest/googletest
out=build/js-wasm/kernel-test
mkdir -p "$out"
flags=(-O2 -msimd128 -std=c++20)
for part in gtest-all gtest_main; do
  [ -f "$out/$part.o" ] || em++ "${flags[@]}" -I$gt/include -I$gt -c "$gt/src/$part.cc" -o "$out/$part.o"
done
# The judging scanners' window masks against byte loops likewise.
for t in tests/lib/convert/convert_simd_test.cpp tests/lib/judge/judge_masks_test.cpp; do
  name=$(basename "$t" .cpp)
  em++ "${flags[@]}" -Wall -Wextra -Iinclude -Ilib -I$gt/include -DTKV_TEST_DATA_DIR="\"$PWD/tests/data\"" \
    -c "$t" -o "$out/$name.o"
  # Linked without optimisation: the code is optimised already, and the
  # optimiser of the JavaScript glue needs Node.js modules Debian lacks.
  em++ -O0 "$out/$name.o" "$out/gtest-all.o" "$out/gtest_main.o" "$lib" -sNODERAWFS=1 \
    -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -sSINGLE_FILE=1 -o "$out/$name.js"
  node "$out/$name.js"
done
