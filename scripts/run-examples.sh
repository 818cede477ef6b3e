#!/usr/bin/env bash
# Builds the two programs and runs them on every example study in examples/,
# writing the tidy tables as well (--csv csv), then draws the pictures of
# each run from its tables (scripts/plot.sh) when gnuplot is installed.
#
# A study examples/<study>/ holds its data set fort1 and one folder per
# program, tavo30/ and rgr/, each with a problem file fort2 (and, if it needs
# another data set, a fort1 of its own).  Each run takes place in
# out/examples/<study>/<program>/, where the copied input files, the reports,
# the plot files, the tables (in csv/) and the pictures (beside the reports)
# are left.  The status
# is not 0 when a run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target TAVO30 RGR >/dev/null

plots=yes
if ! command -v gnuplot >/dev/null 2>&1; then
  plots=no
  echo "gnuplot is not installed, so no pictures are drawn (Debian and Ubuntu: sudo apt-get install gnuplot-nox)"
fi

status=0
for study in examples/*/; do
  study=${study%/}
  name=$(basename "$study")
  for prog in tavo30 rgr; do
    ex=$study/$prog
    [[ -f $ex/fort2 ]] || continue
    data=$ex/fort1
    [[ -f $data ]] || data=$study/fort1
    exe=$top/build/bin/${prog^^}
    [[ -x $exe ]] || continue
    dir=out/examples/$name/$prog
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$data" "$dir"/fort1
    cp "$ex"/fort2 "$dir"/fort2
    if (cd "$dir" && "$exe" --csv csv >stdout.txt 2>stderr.txt); then
      echo "${prog^^} on $name: reports in $dir ($(cd "$dir" && ls | grep -v -e '^fort[12]$' -e '^std' -e '^csv$' | tr '\n' ' '))"
      echo "  tables in $dir/csv ($(ls "$dir/csv" | tr '\n' ' '))"
    else
      echo "${prog^^} on $name failed:" >&2
      cat "$dir/stderr.txt" >&2
      status=1
      continue
    fi
    if [[ $plots == yes ]]; then
      if scripts/plot.sh "$dir" >"$dir"/plot.log 2>&1; then
        echo "  $(grep -c '^wrote' "$dir"/plot.log) pictures in $dir, each a pair of files: PNG and SVG"
      else
        echo "  drawing the pictures of $dir failed:" >&2
        cat "$dir"/plot.log >&2
        status=1
      fi
    fi
  done
done

# The Python package on the sunflower study (examples/python), where
# pybind11 and pandas are installed for the system's python3: the package
# the build makes, from the same sources.
py=/usr/bin/python3
[[ -x $py ]] || py=$(command -v python3 || true)
if [[ -n $py ]] && "$py" -c 'import pybind11, pandas, matplotlib' >/dev/null 2>&1; then
  cmake --build build -j"$(nproc)" --target tavo_core >/dev/null
  dir=out/examples/python
  rm -rf "$dir" && mkdir -p "$dir"
  if PYTHONPATH=$top/build/python MPLBACKEND=Agg "$py" examples/python/sunflower.py "$dir" >"$dir"/stdout.txt 2>"$dir"/stderr.txt; then
    echo "Python on sunflower: $(grep -o '^[0-9]* pictures' "$dir"/stdout.txt) and SUMMARY in $dir (its output in $dir/stdout.txt)"
  else
    echo "Python on sunflower failed:" >&2
    cat "$dir"/stderr.txt >&2
    status=1
  fi
else
  echo "the Python example is not run: it needs pybind11, pandas and matplotlib for python3 (scripts/setup.sh --tests installs them)"
fi
# The R package on the sunflower study (examples/r), where R and Rcpp are
# installed: the package installed into the build folder from this tree.
if command -v Rscript >/dev/null 2>&1 && Rscript -e 'library(Rcpp)' >/dev/null 2>&1; then
  dir=out/examples/r
  rm -rf "$dir" && mkdir -p "$dir"
  if scripts/r-install.sh build/r-library build/r-package >"$dir"/install.log 2>&1 &&
     R_LIBS=$top/build/r-library Rscript examples/r/sunflower.R "$dir" >"$dir"/stdout.txt 2>"$dir"/stderr.txt; then
    echo "R on sunflower: $(grep -o '^[0-9]* pictures' "$dir"/stdout.txt) and SUMMARY in $dir (its output in $dir/stdout.txt)"
  else
    echo "R on sunflower failed:" >&2
    cat "$dir"/install.log "$dir"/stderr.txt >&2
    status=1
  fi
else
  echo "the R example is not run: it needs R and Rcpp (scripts/setup.sh --tests installs them)"
fi
exit $status
