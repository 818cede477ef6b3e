#!/usr/bin/env bash
# Builds everything with the tests and runs them all.
#   scripts/run-tests.sh             in build/
#   scripts/run-tests.sh --sanitize  in build-sanitize/, with AddressSanitizer
#                                    and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "" | --sanitize) ;;
  *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac
scripts/setup.sh --tests
dir=build
flags=(-DGROWTH_TESTS=ON)
if [[ "${1:-}" == "--sanitize" ]]; then
  dir=build-sanitize
  flags+=(-DGROWTH_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
