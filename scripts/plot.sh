#!/usr/bin/env bash
# Draws the tidy tables of a TAVO30 or RGR run as pictures, PNG and SVG.
#
#   scripts/plot.sh <folder> [<output folder>]
#
# The folder holds the tables a program wrote with --csv (tavo30-*.csv,
# rgr-*.csv), or is the folder a program ran in with the tables in its
# sub-folder csv (as after "tavo30 --csv csv").  Columns are found by the
# names in the tables' header rows.  From TAVO30's tables it draws, for every
# sub-problem k and every fitted variable,
#   tavo30-<k>-<variable>-fit   the fitted curve with its 95% band over the
#                               observed values
#   tavo30-<k>-<variable>-rgr   the relative growth rate with its 95% band
#                               and its values at the harvests (not for the
#                               ratio Y/Z)
#   tavo30-<k>-derived          (1/Z)(dY/dX) at the harvests, 95% limits
# and from RGR's tables, for every sub-problem k,
#   rgr-<k>-means-<Y name>, rgr-<k>-means-<Z name>,
#   rgr-<k>-means-ratio         the plants, harvest means, standard errors
#   rgr-<k>-rates               joinery rates of Y and Z with 95% limits
#   rgr-<k>-estimates           ratio estimates of (1/Z)(dY/dX), 95% limits
# Characters other than letters and digits in a name become "_" in the file
# names.  Every rate is drawn as the tables hold it, per unit of the
# analysis' time axis (the time divided by TDIV); the reports multiply some
# by RMULT, and the pictures say so.  Values that are not finite numbers (NA,
# Inf) are left out and break the lines and bands they belong to; an analysis
# that could not be fitted gets a line saying why instead of its pictures.
# Tables older than the reports beside them (SUMMARY, OUT in the tables'
# folder, or else in the folder above it) are an earlier run's and are not
# drawn.  The pictures go to the output folder, by default the folder given.
# A line "wrote <file>" is printed for every picture.
set -euo pipefail

me=$0
usage() { echo "usage: $me <folder> [<output folder>]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 ]] || usage
run=$1
out=${2:-$1}
[[ -d $run ]] || { echo "$me: $run is not a folder" >&2; exit 2; }

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "$me: gnuplot is not installed; on Debian or Ubuntu install it with: sudo apt-get install gnuplot-nox" >&2
  exit 3
fi

# The tables each program writes that the pictures are drawn from.
tavo30_tables=(tavo30-fits.csv tavo30-results.csv tavo30-curves.csv)
rgr_tables=(rgr-fits.csv rgr-results.csv)
has() { local t; for t in "${@:2}"; do [[ -f $1/$t ]] && return 0; done; return 1; }
has_tables() { has "$1" "${tavo30_tables[@]}" || has "$1" "${rgr_tables[@]}"; }
# The command that writes a program's tables into the folder `tables` of a
# run in the folder `dir`, and draws them.
bin=$(cd "$(dirname "$me")/.." && pwd)/build/bin
again() {
  local prog=$1 dir=$2 tables=$3 exe=$1
  [[ -x $bin/$prog ]] && exe=$bin/$prog
  echo "  (cd $(printf %q "$dir") && $(printf %q "$exe") --csv $(printf %q "$tables")) && $(printf %q "$me") $(printf %q "$dir")"
}
if has_tables "$run"; then
  tables=$run
elif has_tables "$run/csv"; then
  tables=$run/csv
else
  # Which program to run again: the one whose plot files are there.
  progs=()
  [[ -f $run/fort4 ]] && progs+=(tavo30)
  [[ -f $run/fort11 || -f $run/fort13 || -f $run/fort14 ]] && progs+=(rgr)
  [[ ${#progs[@]} -gt 0 ]] || progs=(tavo30 rgr)
  {
    echo "$me: no tables in $run (nor in $run/csv): the pictures are drawn from the tables"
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

# Shared awk functions: RFC 4180 records, columns by name, finite numbers,
# data files with breaks, gnuplot commands.
cat >"$work/lib.awk" <<'EOF'
# Which table a record comes from: its place among the arguments.
BEGIN { for (i = 1; i < ARGC; i++) argno[ARGV[i]] = i }
# One record into F[1..nf]: a quoted field may hold commas, doubled quotes
# and line ends, so a record with an odd count of quotes goes on to the next
# line.
{
  file = argno[FILENAME]
  rec = $0
  while (gsub(/"/, "\"", rec) % 2 == 1 && (getline more) > 0) rec = rec "\n" more
  sub(/\r$/, "", rec)
  nf = fields(rec)
  if (FNR == 1) {
    for (i = 1; i <= nf; i++) col[file, F[i]] = i
    for (i = 1; i <= nneed[file]; i++)
      if (!((file, need[file, i]) in col)) {
        printf "%s: %s has no column %s: a table of another version of the programs?\n", me, FILENAME, need[file, i] > "/dev/stderr"
        failed = 1; exit 1
      }
    next
  }
}
# The fields of a record: the pieces between quotes alternate outside and
# inside a quoted field, and an empty piece outside between two inside is a
# doubled quote.
function fields(s,    n, p, i, k, m, c, f, nf) {
  if (index(s, "\"") == 0) return split(s, F, ",")
  n = split(s, p, "\""); nf = 0; f = ""
  for (i = 1; i <= n; i++) {
    if (i % 2 == 0) { f = f p[i]; continue }
    if (p[i] == "") { if (i > 1 && i < n) f = f "\""; continue }
    m = split(p[i], c, ",")
    f = f c[1]
    for (k = 2; k <= m; k++) { F[++nf] = f; f = c[k] }
  }
  F[++nf] = f
  return nf
}
# The columns a table must have, by name, separated by blanks.
function needs(file, names,    n, i, a) {
  n = split(names, a, " ")
  for (i = 1; i <= n; i++) need[file, i] = a[i]
  nneed[file] = n
}
# The field of the current record in the column of that name.
function v(c) { return F[col[file, c]] }
# A finite number as the tables write it; NA, Inf and -Inf are not.
function finite(s) { return s ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
function q(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); gsub(/\n/, "\\n", s); return "\"" s "\"" }
function safe(s) {
  gsub(/[^A-Za-z0-9]+/, "_", s); sub(/^_+/, "", s); sub(/_+$/, "", s)
  return s == "" ? "var" : s
}
# A file stem not used before in this run of the script.
function stem(s,    t, n) {
  t = s; n = 1
  while (t in used) t = s "-" (++n)
  used[t] = 1
  return t
}
# The time axis: the time variable's name, divided by TDIV when that is not 1.
function axis(name, tdiv) { return (tdiv == "" || tdiv + 0 == 1) ? name : name " / " tdiv }
# The unit of a rate: per unit of the time axis.
function per(name, tdiv) { return (tdiv == "" || tdiv + 0 == 1) ? "per " name : "per " tdiv " " name }
# What the reports do to a rate that the pictures do not.
function scaled(rmult) {
  return (rmult == "" || rmult + 0 == 1) ? "" : "\n(the reports print the rates multiplied by RMULT, " rmult ")"
}
function heading(problem, k, stitle) {
  return (problem == "" ? "" : problem "\n") "Sub-problem " k (stitle == "" ? "" : ": " stitle)
}
function common(gp, title, xlabel, ylabel) {
  print "set title " q(title) > gp
  print "set xlabel " q(xlabel) > gp
  print "set ylabel " q(ylabel) > gp
  print "set encoding utf8" > gp
  print "set grid" > gp
  print "set key outside below horizontal" > gp
  print "set offsets graph 0.03, graph 0.03, graph 0.05, graph 0.05" > gp
  print "set style fill transparent solid 0.25 noborder" > gp
}
function lines(f) { return (f in nrows) && nrows[f] > 0 }
# Writes a line to a data file of the work folder.  A table may hold many
# sub-problems, and so the files are appended to and closed now and then,
# to keep within the number of files open at once.
function write(f, line,    g) {
  if (!(f in isopen)) { isopen[f] = 1; nopen++ }
  print line >> (work "/" f)
  if (nopen >= 20) {
    for (g in isopen) close(work "/" g)
    split("", isopen); nopen = 0
  }
}
# Writes "x y..." to a data file, counting its rows.
function put(f, row) { write(f, row); nrows[f]++; gapped[f] = 0 }
# A break in the lines and bands of a data file (gnuplot: an empty line).
function gap(f) { if (lines(f) && !gapped[f]) { write(f, ""); gapped[f] = 1 } }
# A point of a line, or a break in it where a value is missing.
function point(f, t, y) { if (finite(t) && finite(y)) put(f, t " " y); else gap(f) }
# A point alone (a plant, a harvest): left out where a value is missing.
function dot(f, t, y) { if (finite(t) && finite(y)) put(f, t " " y) }
# A band's limits for a row, or a break in the band where they are missing.
function band(f, t, lo, up) { if (finite(t) && finite(lo) && finite(up)) put(f, t " " lo " " up); else gap(f) }
function data(f) { return q(work "/" f) }
function plotlist(gp, n, series,    i, s) {
  s = ""
  for (i = 1; i <= n; i++) s = s (s == "" ? "" : ", \\\n     ") series[i]
  print "plot " s > gp
}
function done_picture(gp, name) { close(gp); print name >> (work "/pictures"); close(work "/pictures") }
EOF

# TAVO30: the fits table lists the analyses of every sub-problem in order;
# the results table holds the plants' observed values, the growth rates at
# the harvests and the derived quantity; the curves table the fitted curves
# and growth rates between the harvests.
if [[ $draw_tavo30 == yes ]]; then
  awk -v work="$work" -v me="$me" -f "$work/lib.awk" -f /dev/stdin \
      "$tables/tavo30-fits.csv" "$tables/tavo30-results.csv" "$tables/tavo30-curves.csv" <<'EOF' || status=1
BEGIN {
  needs(1, "problem subproblem subproblem_title role variable analysis fitted note n harvests time_variable tdiv rmult")
  needs(2, "subproblem role analysis quantity time estimate lower95 upper95")
  needs(3, "subproblem role analysis time fitted fitted_lower95 fitted_upper95 rgr rgr_lower95 rgr_upper95")
}
file == 1 {
  k = v("subproblem"); key = k SUBSEP v("role") SUBSEP v("analysis")
  if (!(key in id)) id[key] = ++na
  a = id[key]
  sub_of[a] = k; role[a] = v("role"); how[a] = v("analysis"); name[a] = v("variable")
  fitted[a] = v("fitted") == "TRUE"; note[a] = v("note"); plants[a] = v("n"); harvests[a] = v("harvests")
  if (!(k in problem)) { problem[k] = v("problem"); stitle[k] = v("subproblem_title") }
  xname[k] = v("time_variable"); tdiv[k] = v("tdiv"); rmult[k] = v("rmult")
  if (role[a] == "Y" || role[a] == "Z") { vname[k, role[a]] = name[a]; rof[k, role[a]] = a }
  next
}
file == 2 {
  key = v("subproblem") SUBSEP v("role") SUBSEP v("analysis")
  if (!(key in id)) next
  a = id[key]; qty = v("quantity"); t = v("time")
  if (qty == "observed") dot("a" a ".obs", t, v("estimate"))
  else if (qty == "rgr") dot("a" a ".hrgr", t, v("estimate"))
  else if (qty == "derived") {
    point("a" a ".der", t, v("estimate"))
    band("a" a ".derband", t, v("lower95"), v("upper95"))
  }
  next
}
file == 3 {
  key = v("subproblem") SUBSEP v("role") SUBSEP v("analysis")
  if (!(key in id)) next
  a = id[key]; t = v("time")
  point("a" a ".fit", t, v("fitted"))
  band("a" a ".band", t, v("fitted_lower95"), v("fitted_upper95"))
  if (role[a] != "ratio") {
    point("a" a ".rate", t, v("rgr"))
    band("a" a ".rateband", t, v("rgr_lower95"), v("rgr_upper95"))
  }
  next
}
# The pictures of a fitted curve: the fit, and the growth rate of Y or Z.
function curve(a,    k, r, head, x, ylabel, what, base, nm, gp, m) {
  k = sub_of[a]; r = role[a]
  head = heading(problem[k], k, stitle[k]); x = axis(xname[k], tdiv[k])
  if (r == "ratio") {
    ylabel = vname[k, "Y"] " / " vname[k, "Z"]
    what = name[a] ", the ratio " ylabel
  } else {
    ylabel = "ln " name[a]
    what = "ln " name[a] " (" r ")"
  }
  base = "tavo30-" k "-" safe(name[a])
  if (lines("a" a ".fit") || lines("a" a ".obs")) {
    nm = stem(base "-fit"); gp = work "/" nm ".gp"
    common(gp, head "\n" what ": " how[a] " fit " (lines("a" a ".band") ? "with 95% limits" : "(its limits are not numbers)"), x, ylabel)
    m = 0
    if (lines("a" a ".band")) ser[++m] = data("a" a ".band") " using 1:2:3 with filledcurves lc rgb '#4a7fc1' title '95% limits'"
    if (lines("a" a ".fit")) ser[++m] = data("a" a ".fit") " using 1:2 with lines lw 2 lc rgb '#1f4e8c' title 'fitted (" how[a] ")'"
    if (lines("a" a ".obs")) ser[++m] = data("a" a ".obs") " using 1:2 with points pt 7 ps 0.7 lc rgb '#c0392b' title 'observed'"
    plotlist(gp, m, ser)
    done_picture(gp, nm)
  }
  if (r != "ratio" && (lines("a" a ".rate") || lines("a" a ".hrgr"))) {
    nm = stem(base "-rgr"); gp = work "/" nm ".gp"
    common(gp, head "\nrelative growth rate of " name[a] " (" r "), " how[a] " fit, with 95% limits" scaled(rmult[k]), \
           x, "(1/" r ")(d" r "/dX) of " name[a] ", " per(xname[k], tdiv[k]))
    m = 0
    if (lines("a" a ".rateband")) ser[++m] = data("a" a ".rateband") " using 1:2:3 with filledcurves lc rgb '#3d9a5b' title '95% limits'"
    if (lines("a" a ".rate")) ser[++m] = data("a" a ".rate") " using 1:2 with lines lw 2 lc rgb '#1e6b3a' title 'relative growth rate'"
    if (lines("a" a ".hrgr")) ser[++m] = data("a" a ".hrgr") " using 1:2 with points pt 7 ps 0.8 lc rgb '#0b3d1e' title 'at the harvests'"
    plotlist(gp, m, ser)
    done_picture(gp, nm)
  } else if (r != "ratio")
    printf "sub-problem %s, %s (%s): no picture of its growth rate: none of its values is a number\n", k, name[a], r
}
# The picture of (1/Z)(dY/dX), at the harvests only.
function derived(a,    k, y, z, nm, gp, m) {
  k = sub_of[a]; y = rof[k, "Y"]; z = rof[k, "Z"]
  if (!lines("a" a ".der")) {
    printf "sub-problem %s: no picture of (1/Z)(dY/dX): none of its values is a number\n", k
    return
  }
  nm = stem("tavo30-" k "-derived"); gp = work "/" nm ".gp"
  common(gp, heading(problem[k], k, stitle[k]) "\n(1/Z)(dY/dX) from the fits of " name[y] " (Y, " how[y] ") and " \
         name[z] " (Z, " how[z] "), with 95% limits", axis(xname[k], tdiv[k]), \
         "(1/Z)(dY/dX): " name[y] " per " name[z] " " per(xname[k], tdiv[k]))
  m = 0
  if (lines("a" a ".derband")) ser[++m] = data("a" a ".derband") " using 1:2:3 with filledcurves lc rgb '#8e6bbf' title '95% limits'"
  ser[++m] = data("a" a ".der") " using 1:2 with linespoints lw 2 pt 7 ps 0.8 lc rgb '#4b2a7b' title '(1/Z)(dY/dX)'"
  plotlist(gp, m, ser)
  done_picture(gp, nm)
}
# An analysis that could not be fitted has no pictures: a line says why.
function unfitted(a) {
  print "" >> (work "/unfitted"); close(work "/unfitted")
  printf "sub-problem %s, %s (%s): not drawn: the %s analysis could not fit it: %s (%s plants, %s harvests)\n", \
    sub_of[a], name[a], role[a] == "ratio" ? "the ratio Y/Z" : role[a], how[a], \
    note[a] == "" ? "no reason given" : note[a], plants[a], harvests[a]
}
END {
  if (failed) exit 1
  for (a = 1; a <= na; a++) {
    k = sub_of[a]
    if (role[a] == "derived") derived(a)
    else if (fitted[a]) curve(a)
    else unfitted(a)
    # The derived quantity needs the fits of both Y and Z.
    if (role[a] == "Z" && ((k, "Y") in rof) && !(fitted[rof[k, "Y"]] && fitted[a]))
      printf "sub-problem %s: no picture of (1/Z)(dY/dX), as %s\n", k, \
        fitted[a] ? name[rof[k, "Y"]] " (Y) could not be fitted" : fitted[rof[k, "Y"]] ? name[a] " (Z) could not be fitted" : \
        "neither " name[rof[k, "Y"]] " (Y) nor " name[a] " (Z) could be fitted"
  }
}
EOF
fi

# RGR: the fits table gives each sub-problem's names, time axis and segments;
# the results table the plants, the harvest means, the joinery rates and the
# ratio estimates.
if [[ $draw_rgr == yes ]]; then
  awk -v work="$work" -v me="$me" -f "$work/lib.awk" -f /dev/stdin \
      "$tables/rgr-fits.csv" "$tables/rgr-results.csv" <<'EOF' || status=1
BEGIN {
  needs(1, "problem subproblem subproblem_title role variable analysis smoothing segments boundaries time_variable tdiv rmult")
  needs(2, "subproblem role analysis quantity harvest time estimate se lower95 upper95")
}
file == 1 {
  k = v("subproblem"); r = v("role"); how = v("analysis")
  if (!(k in problem)) { ks[++nk] = k; problem[k] = v("problem"); stitle[k] = v("subproblem_title") }
  xname[k] = v("time_variable"); tdiv[k] = v("tdiv"); rmult[k] = v("rmult")
  if (how == "harvest_mean" && (r == "Y" || r == "Z")) vname[k, r] = v("variable")
  if (how == "joinery") {
    smoothing[k] = v("smoothing"); segments[k] = v("segments")
    # The segments: a boundary is the last harvest of a segment.
    nb[k] = v("boundaries") == "NA" ? 0 : split(v("boundaries"), b, " ")
    for (i = 1; i <= nb[k]; i++) bound[k, i] = b[i] + 0
  }
  next
}
# The segment of the joinery a harvest is in.
function segment(k, h,    s, i) {
  s = 1
  for (i = 1; i <= nb[k]; i++) if (h + 0 > bound[k, i]) s++
  return s
}
# A joinery row: a new segment breaks the line and the band.
function joined(f, k, h, t, e, lo, up,    s) {
  s = segment(k, h)
  if ((f in seg) && seg[f] != s) { gap(f); gap(f "band") }
  seg[f] = s
  point(f, t, e)
  band(f "band", t, lo, up)
}
file == 2 {
  k = v("subproblem"); r = v("role"); how = v("analysis"); qty = v("quantity"); t = v("time")
  if (!(k in problem)) next
  if (how == "harvest_mean" && qty == "observed") dot("s" k "." r ".plants", t, v("estimate"))
  else if (how == "harvest_mean" && qty == "mean") {
    f = "s" k "." r ".mean"
    point(f, t, v("estimate"))
    if (finite(t) && finite(v("estimate")) && finite(v("se"))) put(f "se", t " " v("estimate") " " v("se"))
  }
  else if (how == "joinery" && qty == "rate") joined("s" k "." r ".rate", k, v("harvest"), t, v("estimate"), v("lower95"), v("upper95"))
  else if (how == "ratio_estimate" && qty == "estimate") joined("s" k ".est", k, v("harvest"), t, v("estimate"), v("lower95"), v("upper95"))
  next
}
function means(k, head, r, label, which,    f, gp, nm, m) {
  f = "s" k "." r
  if (!lines(f ".mean")) return
  nm = stem("rgr-" k "-means-" which); gp = work "/" nm ".gp"
  common(gp, head "\nharvest means of " label " with their standard errors", axis(xname[k], tdiv[k]), label)
  m = 0
  if (lines(f ".plants")) ser[++m] = data(f ".plants") " using 1:2 with points pt 6 ps 0.7 lc rgb '#999999' title 'plants'"
  if (lines(f ".meanse")) ser[++m] = data(f ".meanse") " using 1:2:3 with yerrorbars pt -1 lw 1.5 lc rgb '#c0392b' title '± standard error'"
  ser[++m] = data(f ".mean") " using 1:2 with linespoints lw 2 pt 7 ps 0.9 lc rgb '#1f4e8c' title 'harvest mean'"
  plotlist(gp, m, ser)
  done_picture(gp, nm)
}
END {
  if (failed) exit 1
  for (i = 1; i <= nk; i++) {
    k = ks[i]
    if (!((k, "Y") in vname)) vname[k, "Y"] = "Y"
    if (!((k, "Z") in vname)) vname[k, "Z"] = "Z"
    y = vname[k, "Y"]; z = vname[k, "Z"]
    head = heading(problem[k], k, stitle[k]); x = axis(xname[k], tdiv[k])
    means(k, head, "Y", "ln " y, safe(y))
    means(k, head, "Z", "ln " z, safe(z))
    means(k, head, "ratio", y " / " z, "ratio")

    f = "s" k
    if (lines(f ".Y.rate") || lines(f ".Z.rate")) {
      nm = stem("rgr-" k "-rates"); gp = work "/" nm ".gp"
      joinery = (k in segments) ? " (joinery, " segments[k] " segment" (segments[k] == 1 ? "" : "s") \
                                  ", spans of " smoothing[k] " harvests)" : " (joinery)"
      common(gp, head "\nrelative growth rates of " y " and " z " with 95% limits" joinery scaled(rmult[k]), x, \
             "(1/Y)(dY/dX) and (1/Z)(dZ/dX), " per(xname[k], tdiv[k]))
      m = 0
      if (lines(f ".Y.rateband")) ser[++m] = data(f ".Y.rateband") " using 1:2:3 with filledcurves fs transparent solid 0.3 noborder lc rgb '#4a7fc1' title '95% limits, " y "'"
      if (lines(f ".Y.rate")) ser[++m] = data(f ".Y.rate") " using 1:2 with linespoints lw 2 pt 7 ps 0.7 lc rgb '#1f4e8c' title 'rate of " y "'"
      if (lines(f ".Z.rateband")) ser[++m] = data(f ".Z.rateband") " using 1:2:3 with filledcurves fs transparent pattern 4 border lc rgb '#d35400' lc rgb '#d35400' title '95% limits, " z "'"
      if (lines(f ".Z.rate")) ser[++m] = data(f ".Z.rate") " using 1:2 with linespoints lw 2 pt 5 ps 0.7 lc rgb '#a04a00' title 'rate of " z "'"
      plotlist(gp, m, ser)
      done_picture(gp, nm)
    }
    if (lines(f ".est")) {
      nm = stem("rgr-" k "-estimates"); gp = work "/" nm ".gp"
      common(gp, head "\nratio estimates of (1/Z)(dY/dX) with 95% limits", x, \
             "(1/Z)(dY/dX): " y " per " z " " per(xname[k], tdiv[k]))
      m = 0
      if (lines(f ".estband")) ser[++m] = data(f ".estband") " using 1:2:3 with filledcurves lc rgb '#8e6bbf' title '95% limits'"
      ser[++m] = data(f ".est") " using 1:2 with linespoints lw 2 pt 7 ps 0.7 lc rgb '#4b2a7b' title 'ratio estimate'"
      plotlist(gp, m, ser)
      done_picture(gp, nm)
    }
  }
}
EOF
fi

if [[ ! -s $work/pictures ]]; then
  # No analysis could be fitted, or a table could not be read, and the lines
  # above say why; or the tables hold no sub-problem.
  [[ -s $work/unfitted || $status -ne 0 ]] && exit $status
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
