#!/usr/bin/env bash
# Installs what building and testing need, when it is missing: a C++20
# compiler, CMake and CLI11 (the programs' command line) for building;
# GoogleTest, gnuplot (whose pictures the tests check), pandas (which
# reads the tidy tables), mpmath (the independent check of the spline
# cases); for the Python package and its tests, pybind11, setuptools,
# pip, pytest and matplotlib; and for the R package, R with Rcpp and
# testthat.
# Debian and Ubuntu packages; run as root or with sudo available, otherwise
# it says what to install.
#   scripts/setup.sh                       for building the programs
#   scripts/setup.sh --tests               for building and running the tests as well
#   scripts/setup.sh [--tests] PACKAGE...  and these Debian packages too
set -euo pipefail

usage() { echo "usage: $0 [--tests] [PACKAGE...]" >&2; exit 2; }
tests=no
if [[ ${1:-} == --tests ]]; then
  tests=yes
  shift
fi
for extra in "$@"; do
  [[ $extra == -* || -z $extra ]] && { echo "$0: not a package: '$extra'" >&2; usage; }
done

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
[[ -f /usr/include/CLI/CLI.hpp ]] || need+=(libcli11-dev)
[[ -f /usr/include/toml++/toml.h ]] || need+=(libtomlplusplus-dev)
if [[ $tests == yes ]]; then
  [[ -f /usr/include/gtest/gtest.h ]] || need+=(libgtest-dev)
  [[ -f /usr/include/gmock/gmock.h ]] || need+=(libgmock-dev)
  # strace makes a close fail on one chosen file, in a test of file errors.
  command -v strace >/dev/null 2>&1 || need+=(strace)
  # Any gnuplot will do: one with a window (gnuplot-qt, gnuplot-x11) is left
  # as it is, since installing gnuplot-nox beside it would remove it.
  command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox)
  # pandas reads the tidy tables in their test; Debian's package serves the
  # system's python3, whatever python3 comes first on the PATH.
  /usr/bin/python3 -c 'import pandas; pandas.read_csv' >/dev/null 2>&1 || need+=(python3-pandas)
  # mpmath works the spline cases out again in 40-digit arithmetic.
  /usr/bin/python3 -c 'import mpmath; mpmath.mp' >/dev/null 2>&1 || need+=(python3-mpmath)
  # The Python package (python/): built with pybind11 (and by pip with
  # setuptools), tested with pytest, its pictures drawn with matplotlib.
  # SciPy, for benchmarks/python_bench.py alone, is not installed here:
  # scripts/setup.sh --tests python3-scipy adds it.
  /usr/bin/python3 -c 'import pybind11' >/dev/null 2>&1 || need+=(python3-pybind11)
  [[ -f /usr/include/pybind11/pybind11.h ]] || need+=(pybind11-dev)
  /usr/bin/python3 -c 'import pytest' >/dev/null 2>&1 || need+=(python3-pytest)
  /usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1 || need+=(python3-matplotlib)
  /usr/bin/python3 -c 'import setuptools' >/dev/null 2>&1 || need+=(python3-setuptools)
  /usr/bin/python3 -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
  compgen -G '/usr/include/python3*/Python.h' >/dev/null || need+=(python3-dev)
  # The R package: R with its headers and tools, Rcpp, and testthat for its tests.
  dpkg -s r-base-dev >/dev/null 2>&1 || need+=(r-base-dev)
  dpkg -s r-cran-rcpp >/dev/null 2>&1 || need+=(r-cran-rcpp)
  dpkg -s r-cran-testthat >/dev/null 2>&1 || need+=(r-cran-testthat)
fi
for extra in "$@"; do
  dpkg -s "$extra" >/dev/null 2>&1 || need+=("$extra")
done
[[ ${#need[@]} -eq 0 ]] && exit 0

echo "installing: ${need[*]}"
if [[ $(id -u) -eq 0 ]]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
else
  echo "missing: ${need[*]}; install them with: sudo apt-get install ${need[*]}" >&2
  exit 1
fi
