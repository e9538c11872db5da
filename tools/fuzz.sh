#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`, clang) and runs each for a
# bounded time on a scratch copy of its seed corpus.  Usage:
#   tools/fuzz.sh [seconds per target, default 30] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

TKV_SETUP_EXTRA="clang-14 libclang-rt-14-dev" tools/setup-debian.sh
cmake --preset fuzz >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build --preset fuzz --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
done_targets=0
for t in "${targets[@]}"; do
  corpus=fuzz/corpus/${t%_fuzz}
  mkdir -p "$work/$t"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/$t/"
  echo "== $t for ${seconds}s"
  # Inputs up to two input blocks long, so that characters straddle blocks.
  (cd "$work" && "$OLDPWD/build/fuzz/fuzz/$t" -max_total_time="$seconds" -max_len=17000 -print_final_stats=1 \
      -artifact_prefix="$work/$t-" "$work/$t" 2>&1 | grep -E '^(stat::|Done|INFO: seed corpus)' || true)
  if ls "$work/$t-"* >/dev/null 2>&1; then
    echo "$t found a failing input:"; ls "$work/$t-"*
    mkdir -p build/fuzz/findings && cp "$work/$t-"* build/fuzz/findings/
    echo "fuzz: $done_targets passed, 1 failed"
    exit 1
  fi
  done_targets=$((done_targets + 1))
done
echo "fuzzing found nothing"
echo "fuzz: $done_targets passed, 0 failed"
