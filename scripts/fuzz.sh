#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on its
# seed corpus (fuzz/corpus/<target>).  A finding is left in out/fuzz/ and
# makes the script fail; turn it into a regression case (a seed, and a row
# of tests/bad_input_test.cpp or a fixture) once it is mended.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# The fuzzer and sanitizer libraries must be those of the clang that builds
# the targets, so their package is chosen by that compiler's version.
scripts/setup.sh clang
cxx=$(command -v clang++)
major=$("$cxx" -dumpversion | cut -d. -f1)
if apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
  scripts/setup.sh "libclang-rt-$major-dev"
else
  scripts/setup.sh "libclang-common-$major-dev"  # where clang 13 and older keep them
fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER="$cxx" -DGROWTH_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target format_read_fuzz list_read_fuzz study_file_fuzz table_read_fuzz tavo30_run_fuzz rgr_run_fuzz >/dev/null
mkdir -p out/fuzz
status=0
for target in format_read_fuzz list_read_fuzz study_file_fuzz table_read_fuzz tavo30_run_fuzz rgr_run_fuzz; do
  work=$(mktemp -d)
  # The runs' own messages on standard output and error are not findings.
  if build-fuzz/bin/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
       -artifact_prefix="out/fuzz/$target-" "$work" "fuzz/corpus/$target" >"out/fuzz/$target.log" 2>&1; then
    echo "$target: $(grep -o 'Done [0-9]* runs' "out/fuzz/$target.log" | tail -1), no finding"
  else
    echo "$target: FINDING, see out/fuzz/$target.log and out/fuzz/$target-*" >&2
    tail -40 "out/fuzz/$target.log" >&2
    status=1
  fi
  rm -rf "$work"
done
exit $status
