#!/usr/bin/env bash
# A whole TAVO30 run on 200 plants with five estimated knots for every
# variable (Y, Z and the ratio), measured side by side with the start-up of
# an empty C++ program: wall time per run over many runs, and peak resident
# memory.  The target is at most twice the empty program on both.
#
# Usage: benchmarks/whole_run.sh [RUNS]      (default 300 runs of each)
#   BUILD_DIR=...  the build folder to use (default build-bench), built here
#   TAVO30=...     a TAVO30 executable to measure instead of building one
#
# Both programs are started the same way, by this shell, in a folder of
# their own, so the cost of starting a process is in both measurements;
# they take turns in batches so that a change in the machine's load falls
# on both.  Needs cmake and g++ (and awk); /usr/bin/time for the memory.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
batch=20
build=${BUILD_DIR:-$here/build-bench}

if [[ -z "${TAVO30:-}" ]]; then
  cmake -S "$here" -B "$build" -DGROWTH_TESTS=OFF >/dev/null
  cmake --build "$build" --target TAVO30 -j >/dev/null
  TAVO30=$build/bin/TAVO30
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The empty program itself, and one that only includes <iostream>, which
# links the C++ run-time library dynamically as most C++ programs do: its
# start-up is shown beside the other for comparison.
printf 'int main() { return 0; }\n' >"$work/empty.cpp"
g++ -O2 -o "$work/empty" "$work/empty.cpp"
printf '#include <iostream>\nint main() { return 0; }\n' >"$work/iostream.cpp"
g++ -O2 -o "$work/iostream" "$work/iostream.cpp"

# 40 harvests of 5 plants, days 0 to 78, growth curves with a fixed scatter.
mkdir -p "$work/run"
awk 'BEGIN {
  printf "%-60s\r\n%d\r\n", "BENCHMARK: 200 PLANTS, 40 HARVESTS OF FIVE", 200
  split("DAYS LEAFWT STEMWT ROOTWT LEAFAREA HEIGHT TOTALWT NLEAVES PLANTNO BLOCK", n, " ")
  for (j = 1; j <= 10; j++) printf "%-10s", n[j]; printf "\r\n"
  for (i = 0; i < 200; i++) {
    t = 2 * int(i / 5); s = 1 + 0.06 * sin(7 * i)
    leaf = 0.02 * exp(0.16 * t) / (1 + 0.02 * exp(0.12 * t)) * s
    stem = 0.008 * exp(0.17 * t) / (1 + 0.015 * exp(0.12 * t)) * (1 + 0.05 * cos(5 * i))
    root = 0.012 * exp(0.13 * t) / (1 + 0.01 * exp(0.10 * t)) * (1 + 0.07 * sin(3 * i))
    area = leaf * (31 - 0.2 * t)
    printf "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\r\n",
      t, leaf, stem, root, area, 2 + t * 0.8, leaf + stem + root, 2 + int(t / 5), i + 1, i % 2 + 1
  }
}' >"$work/run/fort1"
{
  printf '%-60s\r\n1\r\n' "FIVE ESTIMATED KNOTS FOR Y, Z AND THE RATIO"
  printf '%-60s\r\n1 1\r\n2 5\r\n' "LEAF WEIGHT AND LEAF AREA"
  printf '      1.0000\r\n%.0s' 1 2 3 4
  printf '5,5\r\n'
  printf '0\r\n%.0s' 1 2 3 4 5 6 7 8 9 10
} >"$work/run/fort2"

(cd "$work/run" && "$TAVO30" 2>/dev/null) || { echo "TAVO30 failed on the benchmark data" >&2; exit 1; }
migrated=$(tr -d '\r\f' <"$work/run/SUMMARY" | grep -c "NUMBER OF ITERATIONS FOR KNOT MIGRATION" || true)
estimated=$(tr -d '\r\f' <"$work/run/SUMMARY" | grep -c "ESTIMATED  " || true)

now() { date +%s%N; }
t_empty=0
t_iostream=0
t_tavo=0
done_runs=0
while ((done_runs < runs)); do
  start=$(now)
  for ((i = 0; i < batch; i++)); do (cd "$work/run" && "$work/empty"); done
  t_empty=$((t_empty + $(now) - start))
  start=$(now)
  for ((i = 0; i < batch; i++)); do (cd "$work/run" && "$work/iostream"); done
  t_iostream=$((t_iostream + $(now) - start))
  start=$(now)
  for ((i = 0; i < batch; i++)); do (cd "$work/run" && "$TAVO30" 2>/dev/null); done
  t_tavo=$((t_tavo + $(now) - start))
  done_runs=$((done_runs + batch))
done

peak() {  # the largest peak resident set, in KiB, of five runs
  local best=0 kb
  for ((i = 0; i < 5; i++)); do
    kb=$(cd "$work/run" && /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1)
    ((kb > best)) && best=$kb
  done
  echo "$best"
}

echo "TAVO30: $TAVO30"
echo "data: 200 plants, 40 harvests; 5 estimated knots for Y, Z and the ratio ($estimated knot lines, $migrated migrations)"
echo "runs of each: $done_runs"
awk -v e="$t_empty" -v io="$t_iostream" -v t="$t_tavo" -v n="$done_runs" 'BEGIN {
  printf "wall time per run: empty C++ program %.3f ms, TAVO30 %.3f ms, ratio %.2f (target at most 2)\n",
    e / n / 1e6, t / n / 1e6, t / e
  printf "  (an empty program with <iostream>: %.3f ms, TAVO30 %.2f times that)\n", io / n / 1e6, t / io }'
if [[ -x /usr/bin/time ]]; then
  m_empty=$(peak "$work/empty")
  m_iostream=$(peak "$work/iostream")
  m_tavo=$(peak "$TAVO30")
  awk -v e="$m_empty" -v io="$m_iostream" -v t="$m_tavo" 'BEGIN {
    printf "peak resident memory: empty C++ program %d KiB, TAVO30 %d KiB, ratio %.2f (target at most 2)\n",
      e, t, t / e
    printf "  (an empty program with <iostream>: %d KiB)\n", io }'
else
  echo "peak resident memory: /usr/bin/time not found, not measured"
fi
