#!/usr/bin/env bash
# Where a whole TAVO30 run goes, against an empty C++ program started the
# same way, and the figures that say how near it is to what it cannot
# avoid.
#
# The workload: 200 plants in 10 harvests, 3 sub-problems, each with five
# estimated knots for Y, Z and the ratio.  The empty program is
# `int main() { return 0; }`, built with g++ -O2 and linked statically as
# the programs are.  Every program is started by this shell in the same
# way, in a folder of its own and with the same redirections, so the cost
# of starting a process is in every figure; in each of RUNS rounds each is
# run once, in turn, each run timed on its own, and the medians are shown.
# It prints:
#   - the whole run's median against the empty program's (target: at most
#     2.7 times);
#   - the floor of such a run, in its parts: the empty program; a minimal
#     writer of the same bytes, atomically as the run writes them (each
#     file made aside with O_EXCL, written, and exchanged with the one it
#     replaces by RENAME_EXCHANGE); and the run with its three outputs sent
#     to /dev/null (reading, the computation and the formatting, without
#     the files), less the empty program; and the run's share of it;
#   - a failing run (no data set in its folder) against the empty program
#     (target: within 0.3 ms);
#   - the cost per sub-problem, from runs of 1, 10, 100 and 1,000
#     sub-problems (it should be linear in them);
#   - -j scaling: 1,000 copies of the sunflower example run by one
#     command at -j 1, half the cores and all of them (nproc), as studies a
#     second and as a share of the ideal, -j times the rate at -j 1
#     (target: at least 75% at -j nproc);
#   - memory: each program's resident set and its anonymous (private)
#     memory as it exits, read from /proc/PID/smaps_rollup by a launcher
#     that stops it at its exit (target: private memory at most 200 KiB
#     above the empty program's), and the peak resident set by GNU time.
#
# Usage: benchmarks/whole_run.sh [RUNS]      (default 400 rounds)
#   BUILD_DIR=...  the build folder to use (default build-bench, built here
#                  as the programs are built: RelWithDebInfo, static)
#   TAVO30=...     a TAVO30 executable to measure instead of building one
#   STUDIES=...    the number of studies of the -j figures (default 1000)
#
# Needs cmake, g++ with the static C++ library, gcc, awk, sort, nproc, and
# GNU time (/usr/bin/time) for the peak memory; the launcher needs ptrace,
# which a container may forbid (the memory at exit is then not shown).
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

# The minimal atomic writer: writer SOURCE TARGET ...: each TARGET made
# aside as TARGET.new with O_EXCL, SOURCE's bytes written to it in one
# write, then exchanged with TARGET (or renamed to it the first time) and
# the file it replaced removed.
cat >"$work/writer.c" <<'CODE'
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {
    for (int k = 1; k + 1 < argc; k += 2) {
        int in = open(argv[k], O_RDONLY);
        struct stat st;
        if (in < 0 || fstat(in, &st) != 0) return 1;
        void* bytes = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, in, 0);
        char aside[4096];
        snprintf(aside, sizeof aside, "%s.new", argv[k + 1]);
        int out = open(aside, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (bytes == MAP_FAILED || out < 0 || write(out, bytes, (size_t)st.st_size) != st.st_size) return 1;
        close(out);
        close(in);
        if (renameat2(AT_FDCWD, aside, AT_FDCWD, argv[k + 1], RENAME_EXCHANGE) == 0)
            unlink(aside);
        else if (rename(aside, argv[k + 1]) != 0)
            return 1;
    }
    return 0;
}
CODE
gcc -O2 -static -o "$work/writer" "$work/writer.c"

# The launcher that reads a program's memory as it exits: at_exit PROGRAM
# prints "Rss Anonymous" (KiB) from /proc/PID/smaps_rollup, read while the
# program is stopped at its exit, on its last line of standard error.
cat >"$work/at_exit.c" <<'CODE'
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
static long field(const char* text, const char* name) {
    const char* p = strstr(text, name);
    return p ? strtol(p + strlen(name), NULL, 10) : -1;
}
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, 0, 0);
        raise(SIGSTOP);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int st;
    waitpid(pid, &st, 0);
    if (ptrace(PTRACE_SETOPTIONS, pid, 0, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL)) != 0)
        return 3;
    ptrace(PTRACE_CONT, pid, 0, 0);
    for (;;) {
        if (waitpid(pid, &st, 0) < 0) return 1;
        if (WIFEXITED(st)) return WEXITSTATUS(st);
        if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
        int sig = 0;
        if (st >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            char path[64], text[4096];
            snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
            FILE* f = fopen(path, "r");
            size_t n = f ? fread(text, 1, sizeof text - 1, f) : 0;
            if (f) fclose(f);
            text[n] = 0;
            fprintf(stderr, "%ld %ld\n", field(text, "Rss:"), field(text, "Anonymous:"));
        } else if (st >> 8 != (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            sig = WSTOPSIG(st);
        }
        ptrace(PTRACE_CONT, pid, 0, (void*)(long)sig);
    }
}
CODE
gcc -O2 -o "$work/at_exit" "$work/at_exit.c"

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
mkdir -p "$work/empty-run" "$work/failing-run" "$work/null-run" "$work/writer-run"
cp "$work/run/fort2" "$work/failing-run/"  # a problem file, but no data set
cp "$work/run/fort1" "$work/run/fort2" "$work/null-run/"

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
for f in SUMMARY OUT fort4; do cp "$work/run/$f" "$work/writer-run/$f.bytes"; done
writer_args=(SUMMARY.bytes SUMMARY OUT.bytes OUT fort4.bytes fort4)

# time_run FOLDER EXE [ARG...]: one run of EXE in FOLDER; appends its wall
# time in microseconds, read from bash's own clock, to the array `times`.
# time_null FOLDER EXE: the same with the three outputs sent to /dev/null.
time_run() {
  local t0 t1 dir=$1
  shift
  cd "$dir"
  t0=${EPOCHREALTIME//[.,]/}
  "$@" >/dev/null 2>&1 || true
  t1=${EPOCHREALTIME//[.,]/}
  times+=($((10#$t1 - 10#$t0)))
}
time_null() {
  local t0 t1
  cd "$1"
  t0=${EPOCHREALTIME//[.,]/}
  SUMMARY=/dev/null OUT=/dev/null FORT4=/dev/null "$2" >/dev/null 2>&1 || true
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

# at_exit_memory EXE FOLDER: "RSS ANONYMOUS" in KiB as EXE exits, the
# largest anonymous figure of five runs, or nothing where ptrace is refused.
at_exit_memory() {
  local best= line i
  for ((i = 0; i < 5; i++)); do
    line=$(cd "$2" && "$work/at_exit" "$1" 2>&1 >/dev/null | tail -1)
    [[ $line =~ ^[0-9]+\ [0-9]+$ ]] || return 0
    if [[ -z $best ]] || ((${line#* } > ${best#* })); then best=$line; fi
  done
  echo "$best"
}

# Every program in turn, one run each, in each round.
empty_times=() tavo_times=() null_times=() writer_times=() failing_times=()
for ((r = 0; r < runs; r++)); do
  times=()
  time_run "$work/empty-run" "$work/empty"
  time_run "$work/run" "$TAVO30"
  time_null "$work/null-run" "$TAVO30"
  time_run "$work/writer-run" "$work/writer" "${writer_args[@]}"
  time_run "$work/failing-run" "$TAVO30"
  empty_times+=("${times[0]}")
  tavo_times+=("${times[1]}")
  null_times+=("${times[2]}")
  writer_times+=("${times[3]}")
  failing_times+=("${times[4]}")
done
m_empty=$(median "${empty_times[@]}")
m_tavo=$(median "${tavo_times[@]}")
m_null=$(median "${null_times[@]}")
m_writer=$(median "${writer_times[@]}")
m_failing=$(median "${failing_times[@]}")

echo "TAVO30: $TAVO30"
echo "workload: 200 plants in 10 harvests, 3 sub-problems, 5 estimated knots for Y, Z and the ratio"
echo "  ($estimated knots estimated, knots moved in $migrated of the 9 spline analyses; $lines lines, $bytes bytes written)"
echo "rounds, each program once in each: $runs; medians of wall time per run:"
awk -v e="$m_empty" -v t="$m_tavo" -v n="$m_null" -v w="$m_writer" -v f="$m_failing" 'BEGIN {
  printf "  whole run: TAVO30 %.3f ms, empty C++ program %.3f ms, ratio %.2f (target at most 2.7)\n", t / 1000, e / 1000, t / e
  floor = w + (n - e)
  printf "  the floor, %.3f ms (%.2f times the empty program): the empty program %.3f ms; the atomic writer of the same bytes %.3f ms more (%.3f ms in all);\n", floor / 1000, floor / e, e / 1000, (w - e) / 1000, w / 1000
  printf "    reading, computation and formatting, the run with its outputs sent to /dev/null, %.3f ms more (%.3f ms in all)\n", (n - e) / 1000, n / 1000
  printf "  the run against the floor: %.2f times (%.3f ms above it)\n", t / floor, (t - floor) / 1000
  printf "  the run\x27s own file work (the run less the run to /dev/null) %.3f ms, the minimal writer\x27s %.3f ms\n", (t - n) / 1000, (w - e) / 1000
  printf "  failing run (no data set): %.3f ms, %.3f ms above the empty program (target within 0.3 ms)\n", f / 1000, (f - e) / 1000 }'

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

# -j scaling: the sunflower example in STUDIES folders, all run by one
# command, three times at each -j; the median of the three.
studies=${STUDIES:-1000}
cores=$(nproc)
mkdir -p "$work/many"
for ((k = 0; k < studies; k++)); do
  d=$(printf '%s/many/s%04d' "$work" "$k")
  mkdir -p "$d"
  cp "$here/examples/sunflower/fort1" "$here/examples/sunflower/tavo30/fort2" "$d/"
done
folders=()
for ((k = 0; k < studies; k++)); do folders+=("$(printf 's%04d' "$k")"); done
echo "-j scaling: $studies copies of the sunflower example, one command each, median of 3 ($cores cores):"
rate1=
for j in 1 $(((cores + 1) / 2)) "$cores"; do
  times=()
  for ((r = 0; r < 3; r++)); do time_run "$work/many" "$TAVO30" -j "$j" "${folders[@]}"; done
  m=$(median "${times[@]}")
  [[ -z $rate1 ]] && rate1=$(awk -v n="$studies" -v m="$m" 'BEGIN { print n / (m / 1e6) }')
  awk -v j="$j" -v n="$studies" -v m="$m" -v r1="$rate1" -v c="$cores" 'BEGIN {
    rate = n / (m / 1e6)
    printf "  -j %3d: %8.3f s, %6.0f studies/s, %3.0f%% of ideal%s\n", j, m / 1e6, rate, 100 * rate / (j * r1),
      j == c ? " (target at least 75%)" : "" }'
done

# Memory.
line=$(at_exit_memory "$TAVO30" "$work/run")
empty_line=$(at_exit_memory "$work/empty" "$work/empty-run")
if [[ -n $line && -n $empty_line ]]; then
  awk -v t="$line" -v e="$empty_line" 'BEGIN {
    split(t, a, " "); split(e, b, " ")
    printf "memory at exit (smaps_rollup): TAVO30 resident %d KiB, private (anonymous) %d KiB; empty C++ program %d KiB, %d KiB;\n", a[1], a[2], b[1], b[2]
    printf "  private memory above the empty program: %d KiB (target at most 200)\n", a[2] - b[2] }'
else
  echo "memory at exit: not measured (ptrace refused here)"
fi
if [[ -x /usr/bin/time ]]; then
  k_empty=$(peak "$work/empty" "$work/empty-run")
  k_tavo=$(peak "$TAVO30" "$work/run")
  awk -v e="$k_empty" -v t="$k_tavo" 'BEGIN {
    printf "peak resident memory (GNU time): empty C++ program %d KiB, TAVO30 %d KiB, ratio %.2f\n", e, t, t / e }'
  line="  by sub-problems:"
  for n in "${sub_counts[@]}"; do line+=" $n: $(peak "$TAVO30" "$work/sub$n") KiB;"; done
  echo "${line%;}"
else
  echo "peak resident memory: /usr/bin/time not found, not measured"
fi
