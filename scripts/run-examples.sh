#!/usr/bin/env bash
# Builds the two programs and runs them on every example in examples/.
# Each example runs in a folder of its own under out/examples/<name>, where
# its reports and plot files are left.  An example folder examples/<name>
# holds fort1 (the data set) and fort2 (the problem file); the program is
# named by the start of the folder name: tavo30... or rgr...
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target TAVO30 RGR >/dev/null

status=0
for ex in examples/*/; do
  name=$(basename "$ex")
  case "$name" in
    tavo30*) prog=TAVO30 ;;
    rgr*) prog=RGR ;;
    *) continue ;;
  esac
  [[ -x build/bin/$prog ]] || continue
  dir=out/examples/$name
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$ex"/fort1 "$ex"/fort2 "$dir"/
  if (cd "$dir" && "$top/build/bin/$prog" >stdout.txt 2>stderr.txt); then
    echo "$prog on $name: reports in $dir ($(cd "$dir" && ls | grep -v -e '^fort[12]$' -e '^std' | tr '\n' ' '))"
  else
    echo "$prog on $name failed:" >&2
    cat "$dir/stderr.txt" >&2
    status=1
  fi
done
exit $status
