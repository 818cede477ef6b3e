#!/usr/bin/env bash
# Where a whole TAVO30 run goes, against an empty C++ program started the
# same way.
#
# The workload: 200 plants in 10 harvests, 3 sub-problems, each with five
# estimated knots for Y, Z and the ratio.  The empty program is
# `int main() { return 0; }`, built with g++ -O2 and linked statically as
# the programs are.  The two are run in turn, one run each, RUNS times, each
# run timed on its own; the script prints both medians and their ratio
# (target: at most 2.5).  Then the cost per sub-problem, from runs of 1, 10,
# 100 and 1,000 sub-problems (the cost should be linear in them), and the
# peak resident memory of each run against the empty program's (target: at
# most 1.5 times).
#
# Usage: benchmarks/whole_run.sh [RUNS]      (default 400 runs of each)
#   BUILD_DIR=...  the build folder to use (default build-bench, built here
#                  as the programs are built: RelWithDebInfo, static)
#   TAVO30=...     a TAVO30 executable to measure instead of building one
#
# Both programs are started by this shell in the same way, in a folder of
# their own and with the same redirections, so the cost of starting a
# process is in both figures.  Needs cmake, g++ with the static C++ library,
# awk, sort and GNU time (/usr/bin/time) for the memory.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-400}
build=${BUILD_DIR:-$here/build-bench}

if [[ -z "${TAVO30:-}" ]]; then
  cmake -S "$here" -B "$build" -DGROWTH_TESTS=OFF >/dev/null
  cmake --build "$build" --target TAVO30 -j >/dev/null
  TAVO30=$build/bin/TAVO30
fi
TAVO30=$(cd "$(dirname "$TAVO30")" && pwd)/$(basename "$TAVO30")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'int main() { return 0; }\n' >"$work/empty.cpp"
g++ -O2 -static -o "$work/empty" "$work/empty.cpp"

# The data set: 10 harvests of 20 plants, days 0 to 72, growth curves with
# a fixed scatter.
data() {
  awk 'BEGIN {
    printf "%-60s\r\n%d\r\n", "BENCHMARK: 200 PLANTS, 10 HARVESTS OF TWENTY", 200
    split("DAYS LEAFWT STEMWT ROOTWT LEAFAREA HEIGHT TOTALWT NLEAVES PLANTNO BLOCK", n, " ")
    for (j = 1; j <= 10; j++) printf "%-10s", n[j]; printf "\r\n"
    for (i = 0; i < 200; i++) {
      t = 8 * int(i / 20); s = 1 + 0.06 * sin(7 * i)
      leaf = 0.02 * exp(0.16 * t) / (1 + 0.02 * exp(0.12 * t)) * s
      stem = 0.008 * exp(0.17 * t) / (1 + 0.015 * exp(0.12 * t)) * (1 + 0.05 * cos(5 * i))
      root = 0.012 * exp(0.13 * t) / (1 + 0.01 * exp(0.10 * t)) * (1 + 0.07 * sin(3 * i))
      area = leaf * (31 - 0.2 * t)
      printf "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\r\n",
        t, leaf, stem, root, area, 2 + t * 0.8, leaf + stem + root, 2 + int(t / 5), i + 1, i % 2 + 1
    }
  }'
}

# A problem file of $1 sub-problems, taking in turn leaf weight against
# leaf area, stem against root and total weight against leaf area, each
# with five estimated knots for Y and for Z (and so for the ratio).
problem() {
  local n=$1 k
  local -a titles=("LEAF WEIGHT AND LEAF AREA" "STEM AND ROOT WEIGHT" "TOTAL WEIGHT AND LEAF AREA")
  local -a pairs=("2 5" "3 4" "7 5")
  printf '%-60s\r\n%d\r\n' "FIVE ESTIMATED KNOTS FOR Y, Z AND THE RATIO" "$n"
  for ((k = 0; k < n; k++)); do
    printf '%-60s\r\n1 1\r\n%s\r\n' "${titles[k % 3]}" "${pairs[k % 3]}"
    printf '      1.0000\r\n%.0s' 1 2 3 4
    printf '5,5\r\n'
    printf '0\r\n%.0s' 1 2 3 4 5 6 7 8 9 10
  done
}

# One folder per workload: "run" with the 3 sub-problems, "subN" with N.
for dir in run sub1 sub10 sub100 sub1000; do
  mkdir -p "$work/$dir"
  data >"$work/$dir/fort1"
done
problem 3 >"$work/run/fort2"
for n in 1 10 100 1000; do problem "$n" >"$work/sub$n/fort2"; done
mkdir -p "$work/empty-run"

(cd "$work/run" && "$TAVO30" >/dev/null 2>&1) || { echo "TAVO30 failed on the benchmark data" >&2; exit 1; }
summary=$(tr -d '\r\f' <"$work/run/SUMMARY")
if grep -q "NOT FITTED" <<<"$summary"; then
  echo "a spline was not fitted on the benchmark data" >&2
  exit 1
fi
estimated=$(grep -c "ESTIMATED  " <<<"$summary" || true)
migrated=$(grep -c "NUMBER OF ITERATIONS FOR KNOT MIGRATION" <<<"$summary" || true)
lines=$(cat "$work/run/SUMMARY" "$work/run/OUT" "$work/run/fort4" | tr -cd '\n' | wc -c)
bytes=$(cat "$work/run/SUMMARY" "$work/run/OUT" "$work/run/fort4" | wc -c)

# time_run FOLDER EXE: one run of EXE in FOLDER; appends its wall time in
# microseconds, read from bash's own clock, to the array `times`.
time_run() {
  local t0 t1
  cd "$1"
  t0=${EPOCHREALTIME//[.,]/}
  "$2" >/dev/null 2>&1
  t1=${EPOCHREALTIME//[.,]/}
  times+=($((10#$t1 - 10#$t0)))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# peak EXE FOLDER: the largest peak resident set, in KiB, of five runs.
peak() {
  local best=0 kb i
  for ((i = 0; i < 5; i++)); do
    kb=$(cd "$2" && /usr/bin/time -f '%M' "$1" 2>&1 >/dev/null | tail -1)
    ((kb > best)) && best=$kb
  done
  echo "$best"
}

# The two in turn, one run each.
empty_times=()
tavo_times=()
for ((r = 0; r < runs; r++)); do
  times=()
  time_run "$work/empty-run" "$work/empty"
  time_run "$work/run" "$TAVO30"
  empty_times+=("${times[0]}")
  tavo_times+=("${times[1]}")
done
m_empty=$(median "${empty_times[@]}")
m_tavo=$(median "${tavo_times[@]}")

echo "TAVO30: $TAVO30"
echo "workload: 200 plants in 10 harvests, 3 sub-problems, 5 estimated knots for Y, Z and the ratio"
echo "  ($estimated knots estimated, knots moved in $migrated of the 9 spline analyses; $lines lines, $bytes bytes written)"
echo "runs of each, in turn: $runs"
awk -v e="$m_empty" -v t="$m_tavo" 'BEGIN {
  printf "median wall time per run: empty C++ program %.3f ms, TAVO30 %.3f ms, ratio %.2f (target at most 2.5)\n",
    e / 1000, t / 1000, t / e }'

# Cost per sub-problem: medians of runs of 1, 10, 100 and 1,000
# sub-problems, fewer runs for the longer ones.  The cost from one count to
# the next, per sub-problem added, shows whether it is linear; the cost per
# sub-problem is the one from 1 to 1,000.
echo "cost per sub-problem (medians):"
sub_counts=(1 10 100 1000)
sub_runs=("$runs" $((runs / 4)) $((runs / 20)) $((runs / 50)))
previous=
for i in "${!sub_counts[@]}"; do
  n=${sub_counts[i]}
  reps=${sub_runs[i]}
  ((reps < 5)) && reps=5
  times=()
  for ((r = 0; r < reps; r++)); do time_run "$work/sub$n" "$TAVO30"; done
  m=$(median "${times[@]}")
  ((i == 0)) && first=$m
  awk -v n="$n" -v r="$reps" -v m="$m" -v p="$previous" -v pn="${sub_counts[i - 1]}" 'BEGIN {
    printf "  %4d sub-problem%s %9.3f ms (%d runs)", n, n == 1 ? ": " : "s:", m / 1000, r
    if (p != "") printf ", %.3f ms per sub-problem from %d", (m - p) / (n - pn) / 1000, pn
    printf "\n" }'
  previous=$m
done
awk -v a="$first" -v b="$previous" 'BEGIN {
  printf "  per sub-problem: %.3f ms (from 1 to 1000 sub-problems)\n", (b - a) / 999 / 1000 }'

if [[ -x /usr/bin/time ]]; then
  k_empty=$(peak "$work/empty" "$work/empty-run")
  k_tavo=$(peak "$TAVO30" "$work/run")
  awk -v e="$k_empty" -v t="$k_tavo" 'BEGIN {
    printf "peak resident memory: empty C++ program %d KiB, TAVO30 %d KiB, ratio %.2f (target at most 1.5)\n",
      e, t, t / e }'
  line="  by sub-problems:"
  for n in "${sub_counts[@]}"; do line+=" $n: $(peak "$TAVO30" "$work/sub$n") KiB;"; done
  echo "${line%;}"
else
  echo "peak resident memory: /usr/bin/time not found, not measured"
fi
