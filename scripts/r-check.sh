#!/usr/bin/env bash
# Builds the R package's source tarball from this tree and checks it:
#   scripts/r-check.sh [FOLDER]
# The tarball holds the project's sources as configure copies them
# (src/growth), so that it installs where there is no project tree; it is
# left in FOLDER (by default build/r-check) with R CMD check's folder
# tavo.Rcheck.  R CMD check --no-manual must end with no error and no
# warning; the script fails otherwise.  Its NOTEs are said in docs/guide.md.
set -euo pipefail

[[ $# -le 1 && ${1:-} != -* ]] || { echo "usage: $0 [FOLDER]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build/r-check}
command -v R >/dev/null 2>&1 || { echo "$0: R is not installed: run scripts/setup.sh --tests" >&2; exit 1; }

rm -rf "$out/tavo"
mkdir -p "$out/tavo"
out=$(cd "$out" && pwd)
(cd "$top/r" && tar -cf - --exclude=src/growth --exclude=src/Makevars --exclude=inst/extdata \
  --exclude='*.o' --exclude='*.so' .) | (cd "$out/tavo" && tar -xpf -)
# configure copies the sources in; with no project tree beside the copy,
# cleanup (which R CMD build runs) keeps them.
(cd "$out/tavo" && TAVO_SOURCE_DIR=$top ./configure && rm -f src/Makevars)

cd "$out"
rm -f tavo_*.tar.gz
R CMD build --no-build-vignettes tavo
tarball=$(ls tavo_*.tar.gz)
export MAKEFLAGS=${MAKEFLAGS:--j3}
R CMD check --no-manual "$tarball" | tee check.log
if grep -Eq '^Status: .*(ERROR|WARNING)' check.log || ! grep -q '^Status: ' check.log; then
  echo "$0: R CMD check found errors or warnings: see $out/tavo.Rcheck" >&2
  exit 1
fi
echo "$0: $out/$tarball checked: $(grep '^Status: ' check.log)"
