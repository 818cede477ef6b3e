#!/usr/bin/env bash
# Draws the tidy tables of a TAVO30 or RGR run as pictures, PNG and SVG.
# Run with --help for what it draws and where.
set -euo pipefail

me=$0
# The folder of this script, where its helper is.
[[ $me == */* ]] && here=${me%/*} || here=.
here=$(cd "$here" && pwd)
help() {
  while IFS= read -r line; do printf "%s\n" "$line"; done <<EOF
usage: $me [--out DIR] FOLDER [OUTPUT_FOLDER]

Draws the tables that tavo30 and rgr write with --csv DIR as pictures, each
as PNG and as SVG, and prints a line "wrote <files>" for every picture.

FOLDER is the folder of the tables (tavo30-*.csv, rgr-*.csv), or the folder
the program ran in with the tables in a folder inside it (csv, as after
"tavo30 --csv csv", or any other name).  The pictures go beside the reports
(SUMMARY, OUT) of the run that wrote the tables: in the tables' folder if
the reports are there, else in the folder above it.  --out DIR (or a second
folder) puts them in DIR instead; it is needed when no reports are found.

From TAVO30's tables, for every sub-problem k and every fitted variable:
  tavo30-<k>-<variable>-fit   the fitted curve with its 95% band over the
                              observed values, and the knots of a spline
  tavo30-<k>-<variable>-rgr   the relative growth rate with its 95% band and
                              its values at the harvests (not for the ratio)
  tavo30-<k>-derived          (1/Z)(dY/dX) with its 95% band and its values
                              at the harvests
From RGR's tables, for every sub-problem k:
  rgr-<k>-means-<Y name>, rgr-<k>-means-<Z name>, rgr-<k>-means-ratio
                              the plants, harvest means, standard errors
  rgr-<k>-rates               joinery rates of Y and Z with 95% limits
  rgr-<k>-estimates           ratio estimates of (1/Z)(dY/dX), 95% limits

Characters other than letters and digits in a name become "_" in the file
names.  The axes show the variables as analysed, with their multipliers
("ln(0.001 × TOTALMG)"), and rates per unit of the time axis ("per day",
"per 24 hours"); where the reports multiply the rates by RMULT the title
says so.  Values that are not numbers (NA, Inf) are left out and break the
lines and bands they belong to; a harvest without a standard error or
limits is marked as such.  An analysis that could not be fitted gets a line
saying why instead of its pictures.  Tables older than the reports are an
earlier run's and are not drawn.

Needs gnuplot and python3.  Exit status: 0 when every picture was drawn, 1
when a table is missing, stale or unreadable or gnuplot failed, 2 for a
wrong command line, 3 when gnuplot or python3 is not installed.
EOF
}
usage() { echo "usage: $me [--out DIR] FOLDER [OUTPUT_FOLDER]  (--help tells more)" >&2; exit 2; }
out=
args=()
while [[ $# -gt 0 ]]; do
  case $1 in
    -h|--help) help; exit 0 ;;
    --out) [[ $# -ge 2 ]] || usage; out=$2; shift 2 ;;
    --out=*) out=${1#--out=}; shift ;;
    --) shift; args+=("$@"); break ;;
    -?*) echo "$me: unknown option $1" >&2; usage ;;
    *) args+=("$1"); shift ;;
  esac
done
[[ ${#args[@]} -ge 1 && ${#args[@]} -le 2 ]] || usage
if [[ ${#args[@]} -eq 2 ]]; then
  [[ -z $out ]] || { echo "$me: two output folders: --out $out and ${args[1]}" >&2; usage; }
  out=${args[1]}
fi
run=${args[0]}
[[ -d $run ]] || { echo "$me: $run is not a folder" >&2; exit 2; }

for tool in gnuplot python3; do
  if ! command -v $tool >/dev/null 2>&1; then
    [[ $tool == gnuplot ]] && pkg=gnuplot-nox || pkg=python3
    echo "$me: $tool is not installed; on Debian or Ubuntu install it with: sudo apt-get install $pkg" >&2
    exit 3
  fi
done

# The tables each program writes that the pictures are drawn from.
tavo30_tables=(tavo30-fits.csv tavo30-results.csv tavo30-curves.csv)
rgr_tables=(rgr-fits.csv rgr-results.csv)
has() { local t; for t in "${@:2}"; do [[ -f $1/$t ]] && return 0; done; return 1; }
has_tables() { has "$1" "${tavo30_tables[@]}" || has "$1" "${rgr_tables[@]}"; }
# The command that writes a program's tables into the folder `tables` of a
# run in the folder `dir`, and draws them.
bin=$(cd "$here/.." && pwd)/build/bin
again() {
  local prog=$1 dir=$2 tables=$3 exe=$1
  [[ -x $bin/$prog ]] && exe=$bin/$prog
  echo "  (cd $(printf %q "$dir") && $(printf %q "$exe") --csv $(printf %q "$tables")) && $(printf %q "$me") $(printf %q "$dir")"
}
# The tables: in the folder given, in its folder csv, or in the one folder
# inside it that holds them (a run with --csv of another name).
inner=()
for d in "$run"/*/; do
  d=${d%/}
  [[ -d $d ]] && has_tables "$d" && inner+=("$d")
done
if has_tables "$run"; then
  tables=$run
elif has_tables "$run/csv"; then
  tables=$run/csv
elif [[ ${#inner[@]} -eq 1 ]]; then
  tables=${inner[0]}
elif [[ ${#inner[@]} -gt 1 ]]; then
  {
    echo "$me: tables in more than one folder of $run; name the one to draw:"
    for d in "${inner[@]}"; do echo "  $(printf %q "$me") $(printf %q "$d")"; done
  } >&2
  exit 2
else
  # Which program to run again: the one whose plot files are there.
  progs=()
  [[ -f $run/fort4 ]] && progs+=(tavo30)
  [[ -f $run/fort11 || -f $run/fort13 || -f $run/fort14 ]] && progs+=(rgr)
  [[ ${#progs[@]} -gt 0 ]] || progs=(tavo30 rgr)
  {
    echo "$me: no tables in $run (nor in a folder inside it): the pictures are drawn from the tables"
    echo "that tavo30 and rgr write with --csv DIR.  Run the program again with --csv, and draw:"
    for p in "${progs[@]}"; do again "$p" "$run" csv; done
  } >&2
  exit 1
fi
# The reports of the run that wrote the tables stand beside them, or in the
# folder above (a run folder with its --csv folder inside).
reports=$tables
[[ -f $reports/SUMMARY || -f $reports/OUT ]] || reports=$(dirname "$tables")
if [[ $reports == "$tables" ]]; then inside=.; else inside=$(basename "$tables"); fi
# The pictures go beside the reports, unless told where.
if [[ -z $out ]]; then
  if [[ -f $reports/SUMMARY || -f $reports/OUT ]]; then
    out=$reports
  else
    echo "$me: no reports (SUMMARY, OUT) beside the tables in $tables nor in the folder above:" \
         "say where the pictures go with --out DIR" >&2
    exit 2
  fi
fi

status=0
# Whether a program's tables can be drawn: all there, none older than the
# reports.  The files of one run are put in place as it ends, with one time;
# a later run's reports are newer.
usable() {
  local prog=$1 t r
  shift
  for t in "$@"; do
    if [[ ! -f $tables/$t ]]; then
      echo "$me: $tables/$t is missing: $prog's tables are incomplete, not drawn; write them again:" >&2
      again "$prog" "$reports" "$inside" >&2
      return 1
    fi
  done
  for t in "$@"; do
    for r in SUMMARY OUT; do
      if [[ -f $reports/$r && $tables/$t -ot $reports/$r ]]; then
        echo "$me: $tables/$t is older than $reports/$r: $prog's tables are an earlier run's, not drawn;" \
             "to draw this run, write them again:" >&2
        again "$prog" "$reports" "$inside" >&2
        return 1
      fi
    done
  done
}
draw_tavo30=no draw_rgr=no
if has "$tables" "${tavo30_tables[@]}"; then
  if usable tavo30 "${tavo30_tables[@]}"; then draw_tavo30=yes; else status=1; fi
fi
if has "$tables" "${rgr_tables[@]}"; then
  if usable rgr "${rgr_tables[@]}"; then draw_rgr=yes; else status=1; fi
fi
[[ $draw_tavo30 == yes || $draw_rgr == yes ]] || exit 1
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/plot.XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$work/pictures"

# The tables are read, and the data files and scripts gnuplot draws from are
# written, by the helper beside this script, with Python's csv module.
progs=()
[[ $draw_tavo30 == yes ]] && progs+=(tavo30)
[[ $draw_rgr == yes ]] && progs+=(rgr)
PLOT_COMMAND=$me python3 "$here/plot_tables.py" "$tables" "$work" "${progs[@]}" || status=1

if [[ ! -s $work/pictures ]]; then
  # No analysis could be fitted, or a table could not be read, and the lines
  # above say why; or the tables hold no sub-problem.
  [[ -e $work/unfitted || $status -ne 0 ]] && exit $status
  echo "$me: nothing to draw in $tables: its tables hold no results" >&2
  exit 1
fi

png='pngcairo size 900,640 noenhanced font "sans,11"'
gnuplot -e 'set terminal pngcairo' >/dev/null 2>&1 || png='png size 900,640 noenhanced'
gq() { printf "'%s'" "${1//\'/\'\'}"; }
while read -r name; do
  if { echo "set terminal $png"
       echo "set output $(gq "$out/$name.png")"
       cat "$work/$name.gp"
       echo 'set terminal svg size 900,640 dynamic noenhanced font "sans,11"'
       echo "set output $(gq "$out/$name.svg")"
       echo "replot"
       echo "set output"
     } | gnuplot 2>"$work/gnuplot.err"; then
    echo "wrote $out/$name.png $out/$name.svg"
  else
    echo "$me: gnuplot failed on $name:" >&2
    cat "$work/gnuplot.err" >&2
    status=1
  fi
done <"$work/pictures"
exit $status
