#!/usr/bin/env bash
# Makes the release (tools/release.sh) and installs each artefact in a fresh
# place, converting the Shift_JIS sample to UTF-8 with it:
#   the source tarball   unpacked and built with only the library and the tool
#   the jar              java -cp tkv-V.jar, its own library taken from inside;
#                        and for each platform it carries (linux-x86_64,
#                        linux-aarch64, windows-x86_64) the copy its loader
#                        chooses for that platform's JVM, loaded by a small
#                        program of that platform (under qemu, under Wine)
#   the wheel            pip install into a new virtual environment
#   the npm tarball      npm install into an empty folder
#   the Windows zip      unpacked, tkv.exe under Wine
# Ends with "release: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/release.sh || { echo "release: 0 passed, 1 failed"; exit 1; }
TKV_SETUP_EXTRA="qemu-user wine wine64" tools/setup-debian.sh >&2 || { echo "release: 0 passed, 1 failed"; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$root/build/wine-prefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
version=$(sed -n 's/^project(tkv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist=$root/dist
sample=$root/data/samples/sample.sjis.txt
expected=$root/data/samples/sample.utf8.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() { # name, then the command whose standard output must be the expected text
  local name=$1
  shift
  if "$@" >"$work/$name.out" 2>"$work/$name.err" && cmp -s "$work/$name.out" "$expected"; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    tail -n 30 "$work/$name.err"
    failed=$((failed + 1))
  fi
}

from_sources() {
  mkdir -p "$work/src" && tar xzf "$dist/tkv-$version-src.tar.gz" -C "$work/src" &&
    cmake -S "$work/src/tkv-$version" -B "$work/src/build" -DTKV_TESTS=OFF -DTKV_JAVA=OFF >/dev/null &&
    cmake --build "$work/src/build" --target tkv_cli -j2 >/dev/null &&
    "$work/src/build/cli/tkv" -d u8 "$sample"
}

has_entry() { # archive, entry
  python3 -c 'import sys, zipfile; sys.exit(sys.argv[2] not in zipfile.ZipFile(sys.argv[1]).namelist())' "$1" "$2" ||
    { echo "$1 lacks $2" >&2; return 1; }
}

has_license() { # archive (zip, wheel or tarball): a LICENSE file somewhere in it
  python3 - "$1" <<'PY' || { echo "$1 lacks LICENSE" >&2; return 1; }
import sys, tarfile, zipfile
path = sys.argv[1]
names = zipfile.ZipFile(path).namelist() if zipfile.is_zipfile(path) else tarfile.open(path).getnames()
sys.exit(not any(n.rsplit("/", 1)[-1] == "LICENSE" for n in names))
PY
}

from_jar() {
  local jar=$dist/tkv-$version.jar
  has_entry "$jar" META-INF/LICENSE && has_entry "$dist/tkv-$version-sources.jar" pelkin/tkv/Tkv.java &&
    has_entry "$dist/tkv-$version-javadoc.jar" index.html &&
    mkdir -p "$work/java" && javac -encoding UTF-8 -cp "$jar" -d "$work/java" examples/TkvExample.java &&
    (cd "$work/java" && java -cp "$jar:." TkvExample "$sample")
}

# The jar's copy of the library for a JVM reporting os.name $1 and os.arch
# $2, as its loader chooses it, loaded and run by load_native built with the
# C compiler $3 and run by the command $4 (empty: natively).
from_jar_native() {
  local jar=$dist/tkv-$version.jar dir=$work/native/$3 resource program=load_native libs=-ldl
  case $3 in *mingw*) program=load_native.exe libs= ;; esac
  mkdir -p "$dir" &&
    { [ -f "$work/native/pelkin/tkv/ChooseNative.class" ] ||
      javac -encoding UTF-8 -cp "$jar" -d "$work/native" tests/release/ChooseNative.java; } &&
    resource=$(java -cp "$jar:$work/native" pelkin.tkv.ChooseNative "$1" "$2") &&
    echo "$1 $2: $resource" >&2 &&
    python3 -c 'import sys, zipfile; open(sys.argv[3], "wb").write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2][1:]))' \
      "$jar" "$resource" "$dir/${resource##*/}" &&
    "$3" -O1 -Iinclude tests/release/load_native.c -o "$dir/$program" $libs &&
    (cd "$dir" && $4 "./$program" "./${resource##*/}" "$sample")
}

from_wheel() {
  local py=python3
  [ -x /usr/bin/python3 ] && py=/usr/bin/python3
  has_license "$dist/tkv-$version.tar.gz" && has_license "$(echo "$dist"/tkv-"$version"-*.whl)" &&
    "$py" -m venv "$work/venv" &&
    "$work/venv/bin/pip" install -q --disable-pip-version-check --no-index "$dist"/tkv-"$version"-*.whl &&
    (cd "$work" && "$work/venv/bin/python" -c '
import sys, tkv
sys.stdout.buffer.write(tkv.convert(open(sys.argv[1], "rb").read(), "UTF-8"))' "$sample")
}

from_npm() {
  has_license "$dist/pelkin-tkv-$version.tgz" && mkdir -p "$work/npm" && cd "$work/npm" && echo '{"name":"try","private":true,"type":"module"}' >package.json &&
    npm install --silent --no-audit --no-fund --offline "$dist"/pelkin-tkv-"$version".tgz >/dev/null &&
    node -e '
import("@pelkin/tkv").then((tkv) => {
  const bytes = require("node:fs").readFileSync(process.argv[1]);
  process.stdout.write(tkv.convert(bytes, { to: "UTF-8" }));
});' "$sample"
  local rc=$?
  cd "$root"
  return $rc
}

from_windows_zip() {
  python3 -m zipfile -e "$dist/tkv-$version-windows-x86_64.zip" "$work/win" &&
    test -f "$work/win/tkv-$version-windows-x86_64/include/tkv.h" &&
    test -f "$work/win/tkv-$version-windows-x86_64/lib/libtkv.dll.a" &&
    test -f "$work/win/tkv-$version-windows-x86_64/LICENSE" &&
    wine "$work/win/tkv-$version-windows-x86_64/tkv.exe" -d u8 "$sample"
}

check sources from_sources
check jar from_jar
check jar-linux-x86_64 from_jar_native Linux amd64 gcc ""
check jar-linux-aarch64 from_jar_native Linux aarch64 aarch64-linux-gnu-gcc "qemu-aarch64 -L /usr/aarch64-linux-gnu"
check jar-windows-x86_64 from_jar_native "Windows 10" amd64 x86_64-w64-mingw32-gcc-posix wine
check wheel from_wheel
check npm from_npm
check windows from_windows_zip

echo "release: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
