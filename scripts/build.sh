#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...] [-- targets...]: configure and
# build, quietly; the full log is printed only when something fails. Without
# targets everything is built (the tests too).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
mkdir -p "$dir"
log="$dir/build.log"
if ! { cmake -S "$here" -B "$dir" -G Ninja "${options[@]}" && cmake --build "$dir" -- -j"$(nproc)" "$@"; } >"$log" 2>&1; then
  grep -E 'error|Error|FAILED' "$log" | head -50 >&2 || true
  echo "build failed; the whole log is $log" >&2
  exit 1
fi
