#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the C example against it
# four times (pkg-config and find_package, each shared and static, from C
# alone), runs them and the Java example, and checks that the README shows
# exactly these examples.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libtkv.so.3' | head -n1)")
test -f "$prefix/include/tkv.h"
test -f "$prefix/share/man/man1/tkv.1"
test -x "$prefix/bin/tkv"
test -f "$libdir/libtkv.a"

# The shared library carries the major version in its name and exports only
# the library's own names.
soname=$(objdump -p "$libdir/libtkv.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libtkv.so.3" ] || { echo "unexpected SONAME $soname"; exit 1; }
stray=$(nm -D --defined-only "$libdir/libtkv.so" | awk '{print $3}' | sed 's/@.*//' |
        grep -v -E '^(create_tkv|release_tkv|tkv_.*|ll_.*|_typeNames.*|_satusMessage.*|_tkv_.*|_add_bom|_delete_bom|_fill_buffer|_check_ln|_convert_buf.*|_(jis|sjis|euc|utf8|unibe|unile)to_.*|_(jis|sjis|euc)2unibe.*|_unibe2.*|_unibe_def_table.*|_han_to_zen.*|Java_pelkin_tkv_(Tkv|NativeCoder)_.*|TKV_3)$' || true)
[ -z "$stray" ] || { echo "unexpected exported names:"; echo "$stray"; exit 1; }

sample=$source_dir/data/samples/sample.sjis.txt
expected=$source_dir/data/samples/sample.utf8.txt

# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags tkv) "$source_dir/examples/tkv_example.c" \
   -o "$work/example_pc" $(pkg-config --libs tkv)
LD_LIBRARY_PATH=$libdir "$work/example_pc" "$sample" >"$work/out_pc.txt"
cmp "$work/out_pc.txt" "$expected"
# pkg-config, a static program built by the C compiler alone.
cc -std=c11 -Wall -Wextra -Werror -static $(pkg-config --cflags tkv) "$source_dir/examples/tkv_example.c" \
   -o "$work/example_pc_static" $(pkg-config --static --libs tkv)
needs_libtkv() { objdump -p "$1" | grep -q 'NEEDED.*libtkv'; }
if needs_libtkv "$work/example_pc_static"; then echo "static example needs libtkv.so"; exit 1; fi
"$work/example_pc_static" "$sample" >"$work/out_pc_static.txt"
cmp "$work/out_pc_static.txt" "$expected"

# find_package
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DTKV_EXAMPLE_SOURCE="$source_dir/examples/tkv_example.c" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/tkv_example" "$sample" >"$work/out_cmake.txt"
cmp "$work/out_cmake.txt" "$expected"
# find_package, tkv::tkv_static from the same C-only project.
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer_static" -DCMAKE_PREFIX_PATH="$prefix" \
      -DTKV_EXAMPLE_SOURCE="$source_dir/examples/tkv_example.c" -DTKV_CONSUMER_STATIC=ON >/dev/null
cmake --build "$work/consumer_static" >/dev/null
if needs_libtkv "$work/consumer_static/tkv_example"; then echo "tkv::tkv_static gave libtkv.so"; exit 1; fi
"$work/consumer_static/tkv_example" "$sample" >"$work/out_cmake_static.txt"
cmp "$work/out_cmake_static.txt" "$expected"

# Java, against the installed jar and library
jar=$(find "$prefix" -name 'tkv.jar' | head -n1)
if [ -n "$jar" ]; then
  javac -encoding UTF-8 -cp "$jar" -d "$work/classes" "$source_dir/examples/TkvExample.java"
  java -Xcheck:jni -Dpelkin.tkv.library="$libdir/libtkv.so" -cp "$jar:$work/classes" TkvExample "$sample" \
       >"$work/out_java.txt" 2>"$work/err_java.txt"
  cmp "$work/out_java.txt" "$expected"
  if grep -q WARNING "$work/err_java.txt"; then cat "$work/err_java.txt"; exit 1; fi
fi

# The README shows these very examples.
python3 - "$source_dir" <<'PY'
import sys, pathlib
root = pathlib.Path(sys.argv[1])
readme = (root / "README.md").read_text(encoding="utf-8")
for name in ("examples/tkv_example.c", "examples/TkvExample.java"):
    if (root / name).read_text(encoding="utf-8").strip() not in readme:
        sys.exit(f"README.md does not show {name} as it is")
PY
man -l --warnings=all "$prefix/share/man/man1/tkv.1" 2>&1 >/dev/null | (! grep .)
echo "install checks passed"
