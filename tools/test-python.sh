#!/usr/bin/env bash
# Builds the Python package the way users install it (pip install ./python,
# into a virtual environment under build/) and runs its tests.  The tests
# compare the package with the tkv tool: TKV_TOOL names it, by default
# build/default/cli/tkv, which is built here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# A Python with venv and its C headers (Debian: python3-venv, python3-dev), and
# Ninja, which the build backend would otherwise fetch from PyPI.
TKV_SETUP_EXTRA="${TKV_SETUP_EXTRA:-} python3-venv python3-dev ninja-build" tools/setup-debian.sh
has_headers() {
  "$1" -c 'import ensurepip, os, sys, sysconfig
sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' 2>/dev/null
}
py=${PYTHON:-python3}
if ! has_headers "$py"; then
  py=/usr/bin/python3
fi

venv=$root/build/python-venv
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import sys' 2>/dev/null; then
  rm -rf "$venv"
  "$py" -m venv "$venv"
fi
# pandas for the test that reads CSV through the codecs (numpy's wheels
# from 2.3 on need Python 3.11, as Debian 12 has).
"$venv/bin/python" -m pip install -q --disable-pip-version-check pytest==9.2.0 pandas==2.3.3 \
  "numpy==2.4.6; python_version >= '3.11'"
# The build directory is kept, so that a second run only rebuilds what changed.
CMAKE_BUILD_PARALLEL_LEVEL=2 "$venv/bin/python" -m pip install -q --disable-pip-version-check \
  --force-reinstall --no-deps -C build-dir="$root/build/python-ext" ./python

tool=${TKV_TOOL:-$root/build/default/cli/tkv}
if [ ! -x "$tool" ]; then
  # Built (or brought up to date) from this tree.
  [ -f build/python-tool/CMakeCache.txt ] ||
    cmake -S . -B build/python-tool -DCMAKE_BUILD_TYPE=Release -DTKV_TESTS=OFF -DTKV_JAVA=OFF >/dev/null
  cmake --build build/python-tool --target tkv_cli -j2 >/dev/null
  tool=$root/build/python-tool/cli/tkv
fi

# From outside the source tree, so that the installed package is tested.
cd "$root/build"
TKV_TOOL=$tool "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests" "$@"
