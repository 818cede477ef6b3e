#!/usr/bin/env bash
# Compares the whole runs of the current tree's build with those of git
# revision REV: builds REV in a temporary worktree (a release build of the
# two programs, no tests), then runs tests/differential/compare_runs.py with
# that build as the baseline and build/bin as the candidate.  Every further
# argument goes to compare_runs.py (--count, --seed, --jobs, --keep, ...).
#
#   scripts/compare-builds.sh HEAD~3
#   scripts/compare-builds.sh main --count 500 --keep /tmp/differing
#
# build/bin is brought up to date first (configured without tests if there
# is no build/ yet).  BUILD_JOBS (default 4) is the -j of both builds;
# BUILD_TYPE (default Release) the CMake build type of REV's.  The status is
# compare_runs.py's: 0 when every run is identical, 1 when one differs,
# 2 when a build fails.
set -euo pipefail

usage() { echo "usage: $0 REV [compare_runs.py options]" >&2; exit 2; }
[[ $# -ge 1 && -n $1 && $1 != -* ]] || usage
rev=$1
shift

cd "$(dirname "$0")/.."
top=$PWD
jobs=${BUILD_JOBS:-4}
commit=$(git rev-parse --verify --quiet "$rev^{commit}") || { echo "$0: not a git revision: $rev" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")
cleanup() {
  git -C "$top" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true
  rm -rf "$tmp"
  git -C "$top" worktree prune >/dev/null 2>&1 || true
}
trap cleanup EXIT

# A build's output is shown only when it fails.
quietly() {
  "$@" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; echo "$0: failed: $*" >&2; exit 2; }
}

echo "compare-builds: building $rev (${commit:0:12}) in $tmp/src" >&2
quietly git worktree add --detach "$tmp/src" "$commit"
quietly cmake -S "$tmp/src" -B "$tmp/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DGROWTH_TESTS=OFF
quietly cmake --build "$tmp/build" -j"$jobs" --target TAVO30 RGR

echo "compare-builds: building the current tree in build/" >&2
[[ -f build/CMakeCache.txt ]] || quietly cmake -S . -B build -DGROWTH_TESTS=OFF
quietly cmake --build build -j"$jobs" --target TAVO30 RGR

python3 tests/differential/compare_runs.py --baseline "$tmp/build/bin" --candidate build/bin "$@"
