#!/usr/bin/env bash
# Cross builds and their tests under emulation:
#   tools/test-cross.sh aarch64   Linux arm64 (Debian's aarch64 toolchain), qemu-aarch64
#   tools/test-cross.sh mingw     Windows x86-64 (mingw-w64), Wine
# The library's unit tests, the C header test and the tool's tests run there
# (not the Java or JavaScript ones: the jar's natives are checked by the
# release test).  Installs the toolchain and the emulator when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
  aarch64) extra="g++-aarch64-linux-gnu qemu-user googletest" ;;
  mingw) extra="g++-mingw-w64-x86-64-posix wine wine64 googletest" ;;
  *) echo "usage: $0 aarch64|mingw" >&2; exit 2 ;;
esac
TKV_SETUP_EXTRA="$extra ${TKV_SETUP_EXTRA:-}" tools/setup-debian.sh

# The build machine's own tool, which the cross-built one is compared with.
[ -f build/default/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default --target tkv_cli >/dev/null

if [ "$1" = mingw ]; then
  # A Wine prefix of the build's own, made once, without the dialogs that
  # offer Mono and Gecko.
  export WINEPREFIX=${WINEPREFIX:-$PWD/build/wine-prefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1 || true
fi
cmake --workflow --preset "$1"
