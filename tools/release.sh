#!/usr/bin/env bash
# Makes the release artefacts in dist/ from the committed tree:
#   tkv-V-src.tar.gz                   the sources (git archive of HEAD)
#   tkv-V.jar, -sources.jar, -javadoc.jar
#                                      the Java binding with the libraries for
#                                      linux-x86_64, linux-aarch64, windows-x86_64
#   tkv-V.tar.gz (Python sdist), tkv-V-*-linux_x86_64.whl
#                                      the Python package (python -m build; the
#                                      wheel is built from the sdist)
#   pelkin-tkv-V.tgz                   the npm package (npm pack)
#   tkv-V-windows-x86_64.zip           tkv.exe, tkv.dll, the import and static
#                                      libraries, tkv.h
# Builds what it needs (the native, arm64 and Windows libraries, the
# WebAssembly module) where it is missing or out of date; installs the
# toolchains as the test scripts do.  tools/test-release.sh tests the result.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(sed -n 's/^project(tkv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
TKV_SETUP_EXTRA="maven python3-venv python3-dev ninja-build g++-aarch64-linux-gnu g++-mingw-w64-x86-64-posix googletest ${TKV_SETUP_EXTRA:-}" \
  tools/setup-debian.sh
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  TKV_SETUP_EXTRA="nodejs npm" tools/setup-debian.sh
fi

dist=$root/dist
rm -rf "$dist"
mkdir -p "$dist"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Sources.
git archive --format=tar.gz --prefix="tkv-$version/" -o "$dist/tkv-$version-src.tar.gz" HEAD
echo "release: sources"

# The three libraries (and the Windows tool); configured by their presets
# when their trees are not there yet.
for preset in default aarch64 mingw; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
done
cmake --build --preset default --target tkv tkv_cli
cmake --build --preset aarch64 --target tkv
cmake --build --preset mingw --target tkv tkv_static tkv_cli

# Java: the jar with every platform's library, its sources and javadoc.
mvn -B -q -f java/pom.xml -Prelease -Dtkv.native.skip=true -DskipTests package
cp java/target/tkv.jar "$dist/tkv-$version.jar"
cp java/target/tkv-sources.jar "$dist/tkv-$version-sources.jar"
cp java/target/tkv-javadoc.jar "$dist/tkv-$version-javadoc.jar"
echo "release: jar"

# Python: the package folder with the library's tree inside (tkv-src/), so
# that the sdist builds anywhere.
py=$stage/python
mkdir -p "$py/tkv-src/tools"
(cd python && tar cf - --exclude=__pycache__ --exclude=tests .) | (cd "$py" && tar xf -)
cp LICENSE NOTICE "$py/"
git archive HEAD CMakeLists.txt LICENSE NOTICE cmake include lib cli data tools/CMakeLists.txt tools/gentables.cpp |
  tar xf - -C "$py/tkv-src"
venv=$root/build/release-venv
# Debian's Python: its headers are there (python3-dev).
base_python=python3
[ -x /usr/bin/python3 ] && base_python=/usr/bin/python3
[ -x "$venv/bin/python" ] || "$base_python" -m venv "$venv"
"$venv/bin/python" -m pip install -q --disable-pip-version-check build==1.6.1
CMAKE_BUILD_PARALLEL_LEVEL=2 "$venv/bin/python" -m build -o "$dist" "$py" >"$stage/python-build.log" 2>&1 ||
  { cat "$stage/python-build.log"; exit 1; }
echo "release: python"

# npm: the package's files, the built module and the license.
if [ ! -f js/dist/tkv.wasm ] || [ -n "$(find lib include js/wasm -newer js/dist/tkv.wasm -type f | head -n1)" ]; then
  TKV_SETUP_EXTRA="emscripten" tools/setup-debian.sh
  npm --prefix js ci --no-audit --no-fund
  npm --prefix js run build
fi
mkdir -p "$stage/npm"
(cd js && cp -r package.json README.md index.js index.d.ts node.js node.d.ts src "$stage/npm/" &&
  mkdir -p "$stage/npm/dist" && cp dist/tkv.wasm "$stage/npm/dist/")
cp LICENSE NOTICE "$stage/npm/"
npm pack --silent --pack-destination "$dist" "$stage/npm" >/dev/null
echo "release: npm"

# Windows.
win=$stage/tkv-$version-windows-x86_64
mkdir -p "$win/include" "$win/lib"
cp build/mingw/bin/tkv.exe build/mingw/bin/tkv.dll "$win/"
cp build/mingw/lib/libtkv.dll.a build/mingw/lib/libtkv.a "$win/lib/"
cp include/tkv.h "$win/include/"
cp LICENSE NOTICE "$win/"
python3 - "$stage" "tkv-$version-windows-x86_64" "$dist/tkv-$version-windows-x86_64.zip" <<'PY'
import os, sys, zipfile
base, name, out = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in os.walk(os.path.join(base, name)):
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, base))
PY
echo "release: windows"
ls -l "$dist"
