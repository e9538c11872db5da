#!/usr/bin/env bash
# Builds the JavaScript package (the WebAssembly module and the web page's
# script) and runs its tests: the Unicode kernels' comparison test built for
# WebAssembly, Node.js (API, streams, results against the native tool over
# the test texts) and the page in headless Chromium.
# Installs what a fresh Debian machine lacks: Node.js, Emscripten and
# Chromium from Debian, the npm packages from js/package-lock.json.
#
# The native tool the results are compared with is TKV_TOOL, else
# build/default/cli/tkv (tools/test-all.sh builds it first), else it is built
# in build/js-host.
set -euo pipefail
cd "$(dirname "$0")/.."

TKV_SETUP_EXTRA="emscripten chromium ${TKV_SETUP_EXTRA:-}" tools/setup-debian.sh
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  TKV_SETUP_EXTRA="nodejs npm" tools/setup-debian.sh
fi

npm --prefix js ci --no-audit --no-fund
npm --prefix js run build
# The Unicode kernels against one character per step, in the WebAssembly
# build that the package's library comes from.
tools/test-wasm-kernels.sh

if [ -z "${TKV_TOOL:-}" ]; then
  if [ -x build/default/cli/tkv ]; then
    export TKV_TOOL="$PWD/build/default/cli/tkv"
  else
    cmake --build build/js-host --target tkv_cli -j 2
    export TKV_TOOL="$PWD/build/js-host/cli/tkv"
  fi
fi

npm --prefix js test
