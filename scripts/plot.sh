#!/usr/bin/env bash
# Draws the plot files of a TAVO30 or RGR run as pictures, PNG and SVG.
#
#   scripts/plot.sh <run folder> [<output folder>]
#
# The run folder is the folder a program ran in.  From TAVO30's plot file
# fort4 it draws, for every analysed variable of every sub-problem, the fitted
# curve with its 95% limits over the observed values, and the relative growth
# rate with its 95% limits:
#   tavo30-<sub-problem>-<variable>-fit.png/.svg
#   tavo30-<sub-problem>-<variable>-rgr.png/.svg   (not for the ratio Y/Z)
# From RGR's plot files fort11, fort13, fort14 (and fort15, the plants) it
# draws for every sub-problem
#   rgr-<sub-problem>-means-<Y name>, rgr-<sub-problem>-means-<Z name>,
#   rgr-<sub-problem>-means-ratio   harvest means with their standard errors
#   rgr-<sub-problem>-rates         joinery rates of Y and Z with 95% limits
#   rgr-<sub-problem>-estimates     ratio estimates of (1/Z)(dY/dX), 95% limits
# The names of the variables and the sub-problems come from the reports
# SUMMARY and OUT in the folder; characters other than letters and digits in a
# name become "_" in the file names.  Without the reports the sub-problems are
# told apart by the plot files themselves, RGR's variables are called Y and Z
# and its time axis is named from the data set fort1.  A plot file older than
# the reports beside it belongs to an earlier run and is not drawn.  Points
# whose values could not be printed (NaN, or asterisks for a field too
# narrow) are left out, and bands are broken where their limits are missing.
# The pictures go to the output folder, by default the run folder.  A line
# "wrote <file>" is printed for every picture.
set -euo pipefail

usage() { echo "usage: $0 <run folder> [<output folder>]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 ]] || usage
run=$1
out=${2:-$1}
[[ -d $run ]] || { echo "$0: $run is not a folder" >&2; exit 2; }

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "$0: gnuplot is not installed; on Debian or Ubuntu install it with: sudo apt-get install gnuplot-nox" >&2
  exit 3
fi

# A plot file older than a report beside it is an earlier run's (the
# programs give every file of a run the time the run ended): it is not drawn.
stale() {
  local r
  for r in SUMMARY OUT; do [[ -f $run/$r && $run/$1 -ot $run/$r ]] && return 0; done
  return 1
}
have() { [[ -f $run/$1 ]] && ! stale "$1"; }
for f in fort4 fort11 fort13 fort14 fort15; do
  if [[ -f $run/$f ]] && stale "$f"; then
    echo "$0: $f in $run is older than the reports beside it (an earlier run's): not drawn" >&2
  fi
done
if ! have fort4 && ! have fort11 && ! have fort13 && ! have fort14; then
  echo "$0: no plot files in $run (fort4 from TAVO30, or fort11, fort13, fort14 from RGR)" >&2
  exit 1
fi
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/plot.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Files with their line ends removed; in the reports a form feed starts a line.
plain() { if [[ -f $1 ]]; then tr -d '\r' <"$1"; fi; }
report() { if [[ -f $1 ]]; then tr '\f' '\n' <"$1" | tr -d '\r'; fi; }
plain "$run/fort1" >"$work/fort1"
for f in fort4 fort11 fort13 fort14 fort15; do if have "$f"; then plain "$run/$f"; fi >"$work/$f"; done
# The detailed report lists the analyses in the order of the plot file; the
# summary does too, and serves when OUT is missing.
if [[ -f $run/OUT ]]; then report "$run/OUT" >"$work/report"; else report "$run/SUMMARY" >"$work/report"; fi
report "$run/SUMMARY" >"$work/summary"
[[ -s $work/summary ]] || cp "$work/report" "$work/summary"

# Shared awk functions: fixed fields, numbers, names, gnuplot strings.
cat >"$work/lib.awk" <<'EOF'
# Which input file a line comes from: its place among the arguments (empty
# files have no lines, so counting first lines would not do).
BEGIN { for (i = 1; i < ARGC; i++) argno[ARGV[i]] = i }
{ file = argno[FILENAME] }
function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
function field(line, first, width) { return trim(substr(line, first, width)) }
# A value as printed: a number, or not (NaN, Inf, asterisks, blank).
function isnum(s) { return s ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eEdD][-+]?[0-9]+)?$/ }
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
# Writes "x y..." to a data file of the work folder, counting its rows.
function put(f, row) { print row > (work "/" f); nrows[f]++; gapped[f] = 0 }
# A break in the lines and bands of a data file (gnuplot: an empty line).
function gap(f) { if (lines(f) && !gapped[f]) { print "" > (work "/" f); gapped[f] = 1 } }
# A band's limits for a row, or a break in the band where they are missing.
function band(f, t, lo, up) { if (isnum(lo) && isnum(up)) put(f, t " " lo " " up); else gap(f) }
function plotlist(gp, n, series,    i, s) {
  s = ""
  for (i = 1; i <= n; i++) s = s (s == "" ? "" : ", \\\n     ") series[i]
  print "plot " s > gp
}
function done_picture(gp, name) { close(gp); print name > (work "/pictures") }
EOF

# TAVO30: blocks of fort4, matched to the analyses listed in the report.
if [[ -s $work/fort4 ]]; then
  awk -v work="$work" -f "$work/lib.awk" -f /dev/stdin "$work/report" "$work/fort4" <<'EOF'
file == 1 && /SUB-PROBLEM #/ {
  sub_no++
  t = $0; sub(/.*SUB-PROBLEM #[^-]*-- */, "", t); stitle[sub_no] = trim(t)
  next
}
file == 1 && /RAW, TRANSFORMED AND FITTED VALUES OF / { analyses++; sub_of[analyses] = sub_no; next }
file == 2 {
  tag = substr($0, 10, 4)
  if (left == 0 && length($0) >= 30 && (tag == "LN  " || tag == "Trn " || tag == "RGR ") &&
      field($0, 22, 11) ~ /^[0-9]+$/) {
    left = field($0, 22, 11) + 0
    xname = field($0, 2, 8); vname = field($0, 14, 8)
    if (tag == "RGR ") {
      # The growth rates of the analysis just read.
      inrgr = (cur > 0 && name[cur] == vname && !(cur in rgr)); if (inrgr) rgr[cur] = 1
    } else {
      cur++; name[cur] = vname; xn[cur] = xname; method[cur] = (tag == "LN  " ? "stepwise" : "spline")
      inrgr = 0; fit_t = band_t = ""
    }
    next
  }
  if (left > 0) {
    left--
    t = field($0, 2, 10)
    if (!isnum(t)) next
    if (inrgr) {
      r = field($0, 12, 10); lo = field($0, 22, 10); up = field($0, 32, 10)
      if (isnum(r)) put("a" cur ".rate", t " " r)
      band("a" cur ".rateband", t, lo, up)
    } else if (cur > 0) {
      f = field($0, 12, 10); lo = field($0, 22, 10); up = field($0, 32, 10); y = field($0, 42, 10)
      if (isnum(y)) put("a" cur ".obs", t " " y)
      # Fitted values and limits once per harvest.
      if (isnum(f) && t != fit_t) { fit_t = t; put("a" cur ".fit", t " " f) }
      if (t != band_t) { band_t = t; band("a" cur ".band", t, lo, up) }
    }
  }
}
END {
  guess = 1
  for (a = 1; a <= cur; a++) {
    ratio = !(a in rgr)
    # Without the report: a sub-problem's analyses are Y, Z and the ratio,
    # which alone has no growth rates, so a new one begins after a ratio.
    k = (a in sub_of) ? sub_of[a] : guess
    if (ratio) guess++
    head = (a in sub_of && (k in stitle)) ? "Sub-problem " k ": " stitle[k] : "Sub-problem " k
    base = "tavo30-" k "-" safe(name[a])
    fitname = stem(base "-fit")
    if (lines("a" a ".fit") || lines("a" a ".obs")) {
      gp = work "/" fitname ".gp"
      common(gp, head "\n" (ratio ? name[a] " (the ratio Y/Z)" : "ln " name[a]) \
             ", " method[a] " fit with 95% limits", xn[a], ratio ? name[a] : "ln " name[a])
      n = 0
      if (lines("a" a ".band")) series[++n] = q(work "/a" a ".band") " using 1:2:3 with filledcurves lc rgb '#4a7fc1' title '95% limits'"
      if (lines("a" a ".fit")) series[++n] = q(work "/a" a ".fit") " using 1:2 with lines lw 2 lc rgb '#1f4e8c' title 'fitted (" method[a] ")'"
      if (lines("a" a ".obs")) series[++n] = q(work "/a" a ".obs") " using 1:2 with points pt 7 ps 0.7 lc rgb '#c0392b' title 'observed'"
      plotlist(gp, n, series)
      done_picture(gp, fitname)
    }
    if (!ratio) {
      rgrname = stem(base "-rgr")
      if (lines("a" a ".rate")) {
        gp = work "/" rgrname ".gp"
        common(gp, head "\nrelative growth rate of " name[a] " with 95% limits (" method[a] " fit)", \
               xn[a], "(1/Y)(dY/dX) of " name[a])
        n = 0
        if (lines("a" a ".rateband")) series[++n] = q(work "/a" a ".rateband") " using 1:2:3 with filledcurves lc rgb '#3d9a5b' title '95% limits'"
        series[++n] = q(work "/a" a ".rate") " using 1:2 with linespoints lw 2 pt 7 ps 0.7 lc rgb '#1e6b3a' title 'relative growth rate'"
        plotlist(gp, n, series)
        done_picture(gp, rgrname)
      }
    }
  }
}
EOF
fi

# RGR: the plot files hold one row per harvest (per plant for fort15) of
# every sub-problem in turn; the report gives each sub-problem's counts and
# names.
if [[ -s $work/fort11 || -s $work/fort13 || -s $work/fort14 ]]; then
  awk -v work="$work" -f "$work/lib.awk" -f /dev/stdin "$work/summary" "$work/fort1" \
      "$work/fort11" "$work/fort13" "$work/fort14" "$work/fort15" <<'EOF'
file == 1 {
  if (want_names) { xname = field($0, 7, 8); want_names = 0 }
  if (/THE FOLLOWING VARIABLES ARE AVAILABLE FOR ANALYSIS/) want_names = 1
  if (/SUB-PROBLEM #/) {
    sub_no++
    t = $0; sub(/.*SUB-PROBLEM #[^-]*-- */, "", t); stitle[sub_no] = trim(t)
  }
  if (/NO. OF PLANTS --/) { t = $0; sub(/.*-- */, "", t); plants_now = t + 0 }
  if (/NO. OF SEPERATE HARVESTS --/) {
    t = $0; sub(/.*-- */, "", t)
    nsub++; k_of[nsub] = sub_no; nh[nsub] = t + 0; np[nsub] = plants_now
  }
  if (/DEPENDENT VARIABLES -- Y: /) { t = $0; sub(/.*Y: /, "", t); yn[nsub] = trim(t) }
  else if (/^ +Z: / && nsub > 0 && !(nsub in zn)) { t = $0; sub(/.*Z: /, "", t); zn[nsub] = trim(t) }
  if (/RGR ESTIMATES FOR .* BASED ON JOINERY ANALYSIS OF/) {
    table = !(nsub in nseg)
    if (table) {
      t = $0; sub(/.*ANALYSIS OF */, "", t); sub(/ .*/, "", t); nseg[nsub] = t
      getline; t = $0; sub(/.*SMOOTHING FACTOR OF */, "", t); smooth[nsub] = trim(t)
    }
    next
  }
  # In the first rate table of a sub-problem a line of one blank stands
  # before each segment: the harvest after it starts the segment.
  if (table && $0 == " ") { gap_next = 1; next }
  if (table && gap_next && $0 ~ /^    [ 0-9][ 0-9][ 0-9][0-9]  /) { segstart[nsub, substr($0, 5, 4) + 0] = 1 }
  if ($0 !~ /^ *$/) gap_next = 0
  if (/^1/) table = 0
  next
}
file == 2 {
  if (FNR == 2) { t = $0; sub(/^ +/, "", t); sub(/[ ,].*/, "", t); plants_in_data = t + 0 }
  if (FNR == 3 && xname == "") xname = field($0, 1, 8)
  next
}
file == 3 { r11[++n11] = $0; next }
file == 4 { r13[++n13] = $0; next }
file == 5 { r14[++n14] = $0; next }
file == 6 { r15[++n15] = $0; next }
function means(s, head, which, label, col,    f, i, n, t, m, e, gp, nm, p) {
  f = "s" s "." which
  for (i = p11; i < p11 + nh[s] && i <= n11; i++) {
    t = field(r11[i], 2, 5); m = field(r11[i], 7 + 20 * (col - 1), 10); e = field(r11[i], 17 + 20 * (col - 1), 10)
    if (!isnum(t) || !isnum(m)) continue
    put(f ".mean", t " " m)
    if (isnum(e)) put(f ".se", t " " m " " e)
  }
  for (i = p15; i < p15 + np[s] && i <= n15; i++) {
    t = field(r15[i], 2, 5); p = field(r15[i], 7 + 10 * (col - 1), 10)
    if (isnum(t) && isnum(p)) put(f ".plants", t " " p)
  }
  if (!lines(f ".mean")) return
  nm = stem("rgr-" k "-means-" (col == 3 ? "ratio" : safe(which == "y" ? yn[s] : zn[s])))
  gp = work "/" nm ".gp"
  common(gp, head "\nharvest means of " label " with their standard errors", xname, label)
  n = 0
  if (lines(f ".plants")) series[++n] = q(work "/" f ".plants") " using 1:2 with points pt 6 ps 0.7 lc rgb '#999999' title 'plants'"
  if (lines(f ".se")) series[++n] = q(work "/" f ".se") " using 1:2:3 with yerrorbars pt -1 lw 1.5 lc rgb '#c0392b' title '± standard error'"
  series[++n] = q(work "/" f ".mean") " using 1:2 with linespoints lw 2 pt 7 ps 0.9 lc rgb '#1f4e8c' title 'harvest mean'"
  plotlist(gp, n, series)
  done_picture(gp, nm)
}
END {
  if (nsub == 0) {
    # No report: the harvest times rise within a sub-problem, so a time not
    # above the one before starts the next; each has the data set's plants.
    rows = n11 > n13 ? n11 : n13; if (n14 > rows) rows = n14
    for (i = 1; i <= rows; i++) {
      t = field(i <= n11 ? r11[i] : (i <= n13 ? r13[i] : r14[i]), 2, 5)
      if (nsub == 0 || (isnum(t) && isnum(last) && t + 0 <= last + 0)) {
        nsub++; k_of[nsub] = nsub; nh[nsub] = 0; np[nsub] = plants_in_data
      }
      nh[nsub]++; last = t
    }
  }
  if (xname == "") xname = "time"
  p11 = p13 = p14 = p15 = 1
  for (s = 1; s <= nsub; s++) {
    k = k_of[s]
    if (!(s in yn)) yn[s] = "Y"
    if (!(s in zn)) zn[s] = "Z"
    head = (k in stitle) ? "Sub-problem " k ": " stitle[k] : "Sub-problem " k
    means(s, head, "y", "ln " yn[s], 1)
    means(s, head, "z", "ln " zn[s], 2)
    means(s, head, "r", yn[s] " / " zn[s], 3)

    f = "s" s ".rates"
    for (i = p13; i < p13 + nh[s] && i <= n13; i++) {
      if (((s, i - p13 + 1) in segstart) && i > p13) { gap(f ".y"); gap(f ".z"); gap(f ".yband"); gap(f ".zband") }
      t = field(r13[i], 2, 5); if (!isnum(t)) continue
      for (c = 0; c < 2; c++) {
        r = field(r13[i], 7 + 30 * c, 10); up = field(r13[i], 17 + 30 * c, 10); lo = field(r13[i], 27 + 30 * c, 10)
        v = c ? "z" : "y"
        if (isnum(r)) put(f "." v, t " " r)
        band(f "." v "band", t, lo, up)
      }
    }
    if (lines(f ".y") || lines(f ".z")) {
      nm = stem("rgr-" k "-rates"); gp = work "/" nm ".gp"
      how = (s in nseg) ? " (joinery, " nseg[s] " segment" (nseg[s] == 1 ? "" : "s") ", spans of " smooth[s] " harvests)" : " (joinery)"
      common(gp, head "\nrelative growth rates of " yn[s] " and " zn[s] " with 95% limits" how, xname, \
             "(1/Y)(dY/dX) by joinery, per unit of time")
      n = 0
      if (lines(f ".yband")) series[++n] = q(work "/" f ".yband") " using 1:2:3 with filledcurves lc rgb '#4a7fc1' title '95% limits, " yn[s] "'"
      if (lines(f ".y")) series[++n] = q(work "/" f ".y") " using 1:2 with linespoints lw 2 pt 7 ps 0.7 lc rgb '#1f4e8c' title 'rate of " yn[s] "'"
      if (lines(f ".zband")) series[++n] = q(work "/" f ".zband") " using 1:2:3 with filledcurves lc rgb '#e08a3c' title '95% limits, " zn[s] "'"
      if (lines(f ".z")) series[++n] = q(work "/" f ".z") " using 1:2 with linespoints lw 2 pt 5 ps 0.7 lc rgb '#a04a00' title 'rate of " zn[s] "'"
      plotlist(gp, n, series)
      done_picture(gp, nm)
    }

    f = "s" s ".est"
    for (i = p14; i < p14 + nh[s] && i <= n14; i++) {
      if (((s, i - p14 + 1) in segstart) && i > p14) { gap(f); gap(f "band") }
      t = field(r14[i], 2, 5); e = field(r14[i], 7, 10); up = field(r14[i], 17, 10); lo = field(r14[i], 27, 10)
      if (!isnum(t)) continue
      if (isnum(e)) put(f, t " " e)
      band(f "band", t, lo, up)
    }
    if (lines(f)) {
      nm = stem("rgr-" k "-estimates"); gp = work "/" nm ".gp"
      common(gp, head "\nratio estimates of (1/Z)(dY/dX) with 95% limits", xname, \
             "(1/Z)(dY/dX): " yn[s] " per " zn[s] " per unit of time")
      n = 0
      if (lines(f "band")) series[++n] = q(work "/" f "band") " using 1:2:3 with filledcurves lc rgb '#8e6bbf' title '95% limits'"
      series[++n] = q(work "/" f) " using 1:2 with linespoints lw 2 pt 7 ps 0.7 lc rgb '#4b2a7b' title 'ratio estimate'"
      plotlist(gp, n, series)
      done_picture(gp, nm)
    }
    p11 += nh[s]; p13 += nh[s]; p14 += nh[s]; p15 += np[s]
  }
}
EOF
fi

[[ -s $work/pictures ]] || { echo "$0: nothing to draw in $run" >&2; exit 1; }

png='pngcairo size 900,640 noenhanced font "sans,11"'
gnuplot -e 'set terminal pngcairo' >/dev/null 2>&1 || png='png size 900,640 noenhanced'
gq() { printf "'%s'" "${1//\'/\'\'}"; }
status=0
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
    echo "$0: gnuplot failed on $name:" >&2
    cat "$work/gnuplot.err" >&2
    status=1
  fi
done <"$work/pictures"
exit $status
