#!/usr/bin/env bash
# Installs the R package tavo from this source tree into a library folder:
#   scripts/r-install.sh LIBRARY [BUILD_FOLDER]
# The package is built in BUILD_FOLDER (by default LIBRARY/../r-package), a
# copy of r/ that keeps its objects between runs, so that the source tree
# stays clean and a second install compiles only what changed.  Then
#   R_LIBS=LIBRARY Rscript -e 'library(tavo)'
set -euo pipefail

[[ $# -ge 1 && $# -le 2 && $1 != -* ]] || { echo "usage: $0 LIBRARY [BUILD_FOLDER]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
library=$(cd "$1" && pwd)
stage=${2:-$library/../r-package}
command -v R >/dev/null 2>&1 || { echo "$0: R is not installed: run scripts/setup.sh --tests" >&2; exit 1; }

mkdir -p "$stage"
# The package's own files, with their times; what configure made is left.
(cd "$top/r" && tar -cf - --exclude=src/growth --exclude=src/Makevars --exclude=inst/extdata \
  --exclude='*.o' --exclude='*.so' .) | (cd "$stage" && tar -xpf -)
export TAVO_SOURCE_DIR=$top
export MAKEFLAGS=${MAKEFLAGS:--j3}
R CMD INSTALL --no-test-load --library="$library" "$stage"
