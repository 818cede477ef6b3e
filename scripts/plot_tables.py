#!/usr/bin/env python3
"""Reads the tidy tables of a TAVO30 or RGR run and writes what gnuplot draws.

    plot_tables.py TABLES_DIR WORK_DIR [tavo30] [rgr]

Called by scripts/plot.sh.  The tables (tavo30-fits.csv, tavo30-results.csv,
tavo30-curves.csv; rgr-fits.csv, rgr-results.csv) are read with the csv
module, by the names of their columns, so that a quoted title holding commas,
doubled quotes or line ends is one field.  Into WORK_DIR go, for every
picture, a gnuplot script <name>.gp and the data files it plots (columns
separated by blanks, an empty line where a line or a band is broken), and
the file `pictures` with the names of the pictures in order; the file
`unfitted` is there when an analysis could not be fitted.  A line for every
picture left out goes to standard output; a table that cannot be read is
named on standard error, with status 1.
"""
import csv
import decimal
import io
import os
import re
import sys

ME = os.environ.get("PLOT_COMMAND", "plot.sh")

# A number as the tables write it; NA, Inf and -Inf are not finite ones.
FINITE = re.compile(r"^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$")


def finite(s):
    return bool(FINITE.match(s))


class BadTable(Exception):
    pass


def read(tables, name, needs):
    """The rows of table `name` (tavo30-fits.csv) as dicts, after checking
    that it has the columns `needs` (names separated by blanks).  `tables`
    is the tables' folder, or a dict of their texts by name (the Python
    package's, which has no files)."""
    if isinstance(tables, dict):
        path, f = name, io.StringIO(tables.get(name, ""), newline="")
    else:
        path = os.path.join(tables, name)
        f = open(path, newline="", encoding="utf-8", errors="replace")
    with f:
        rows = csv.reader(f)
        header = next(rows, [])
        missing = [c for c in needs.split() if c not in header]
        if missing:
            raise BadTable(f"{ME}: {path} has no column {missing[0]}: a table of another version of the programs?")
        table = [dict(zip(header, r)) for r in rows if r]
        # A study run by groups leads its rows with the group's columns: each
        # group's sub-problems are pictures of their own, named by the group.
        lead = header[:header.index("data_set")] if "data_set" in header else []
        for r in table if lead else ():
            group = ", ".join(f"{c}={r[c]}" for c in lead)
            r["problem"] = f"{r['problem']} ({group})" if r.get("problem") else group
            r["subproblem"] = safe("_".join(r[c] for c in lead)) + "-" + r["subproblem"]
        return table


def number(s):
    """A multiplier or divisor as a person writes it: 0.001, not 1e-03."""
    try:
        d = decimal.Decimal(s)
    except decimal.InvalidOperation:
        return s
    return format(d.normalize(), "f")


def is_one(s):
    return s == "" or (finite(s) and float(s) == 1.0)


def ln_of(mult, name):
    """The log of a variable as the analysis has it: its sum times its multiplier."""
    return f"ln {name}" if is_one(mult) else f"ln({number(mult)} × {name})"


def per_part(mult, name):
    """A variable as analysed, within a longer label."""
    return name if is_one(mult) else f"({number(mult)} × {name})"


def ratio_of(ymult, y, zmult, z):
    return f"{per_part(ymult, y)} / {per_part(zmult, z)}"


def axis(name, tdiv):
    """The time axis: the time variable's name, divided by TDIV when that is not 1."""
    return name if is_one(tdiv) else f"{name} / {number(tdiv)}"


# Time variables named for a unit of time, and that unit's name.
TIME_UNITS = {
    "SECOND": "second", "SECONDS": "second", "MINUTE": "minute", "MINUTES": "minute",
    "HOUR": "hour", "HOURS": "hour", "DAY": "day", "DAYS": "day",
    "WEEK": "week", "WEEKS": "week", "MONTH": "month", "MONTHS": "month",
    "YEAR": "year", "YEARS": "year",
}


def per(name, tdiv):
    """The unit of a rate: per unit of the time axis, in words: "per day" for
    DAYS, "per 24 hours" for HOURS divided by 24, "per unit of T" else."""
    unit = TIME_UNITS.get(name.strip().upper())
    if is_one(tdiv):
        return f"per {unit}" if unit else f"per unit of {name}"
    return f"per {number(tdiv)} {unit}s" if unit else f"per {number(tdiv)} units of {name}"


def rmult_note(rmult):
    """What the reports do to a rate that the pictures do not."""
    return "" if is_one(rmult) else f"\n(the reports print the rates multiplied by RMULT, {rmult})"


def heading(problem, k, stitle):
    return (f"{problem}\n" if problem else "") + f"Sub-problem {k}" + (f": {stitle}" if stitle else "")


def q(s):
    """A gnuplot string."""
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def safe(s):
    s = re.sub(r"[^A-Za-z0-9]+", "_", s).strip("_")
    return s or "var"


class Work:
    """The data files, scripts and list of pictures of the work folder."""

    def __init__(self, folder):
        self.folder = folder
        self.data = {}    # name -> list of lines
        self.gapped = {}
        self.used = set()
        self.pictures = []
        self.unfitted = False

    def rows(self, f):
        return sum(1 for line in self.data.get(f, []) if line)

    def put(self, f, *values):
        self.data.setdefault(f, []).append(" ".join(values))
        self.gapped[f] = False

    def gap(self, f):
        """A break in the lines and bands of a data file (gnuplot: an empty line)."""
        if self.rows(f) and not self.gapped.get(f):
            self.data[f].append("")
            self.gapped[f] = True

    def point(self, f, t, y):
        """A point of a line, or a break in it where a value is missing."""
        if finite(t) and finite(y):
            self.put(f, t, y)
        else:
            self.gap(f)

    def dot(self, f, t, y):
        """A point alone (a plant, a harvest): left out where a value is missing."""
        if finite(t) and finite(y):
            self.put(f, t, y)

    def band(self, f, t, lo, up):
        if finite(t) and finite(lo) and finite(up):
            self.put(f, t, lo, up)
        else:
            self.gap(f)

    def limits(self, f, t, e, lo, up):
        """A band's limits, and beside them the points whose limits are
        missing, so that a harvest without limits is shown as one."""
        self.band(f + "band", t, lo, up)
        if finite(t) and finite(e) and not (finite(lo) and finite(up)):
            self.put(f + "nolimits", t, e)

    def knots(self, f, knots, files):
        """Vertical lines at the knots, across the values of the picture."""
        ys = []
        for g in files:
            for line in self.data.get(g, []):
                ys += [float(v) for v in line.split()[1:]]
        at = [k for k in knots.split() if finite(k)]
        if not ys or not at:
            return
        lo, hi = min(ys), max(ys)
        for k in at:
            self.data.setdefault(f, []).extend([f"{k} {lo!r}", f"{k} {hi!r}", ""])

    def path(self, f):
        return q(os.path.join(self.folder, f))

    def stem(self, s):
        """A file stem not used before in this run."""
        t, n = s, 1
        while t in self.used:
            n += 1
            t = f"{s}-{n}"
        self.used.add(t)
        return t

    def series(self, f, columns, style, title):
        """One series of a picture, as the picture's script plots it."""
        return f"{self.path(f)} using {columns} with {style} title '{title}'"

    def picture(self, name, title, xlabel, ylabel, series):
        lines = [
            f"set title {q(title)}",
            f"set xlabel {q(xlabel)}",
            f"set ylabel {q(ylabel)}",
            "set encoding utf8",
            "set grid",
            # The key below the picture, clear of the x label.
            "set key outside below center horizontal maxrows 2",
            "set bmargin 7",
            "set offsets graph 0.03, graph 0.03, graph 0.05, graph 0.05",
            "set style fill transparent solid 0.25 noborder",
            "plot " + ", \\\n     ".join(series),
        ]
        with open(os.path.join(self.folder, name + ".gp"), "w", encoding="utf-8") as g:
            g.write("\n".join(lines) + "\n")
        self.pictures.append(name)

    def finish(self):
        for f, lines in self.data.items():
            with open(os.path.join(self.folder, f), "w", encoding="utf-8") as g:
                g.write("".join(line + "\n" for line in lines))
        with open(os.path.join(self.folder, "pictures"), "w", encoding="utf-8") as g:
            g.write("".join(p + "\n" for p in self.pictures))
        if self.unfitted:
            open(os.path.join(self.folder, "unfitted"), "w").close()


# How the knots and the values without limits are drawn.
KNOTS = "lines dt 2 lw 1.5 lc rgb '#555555'"
NO_LIMITS = "points pt 4 ps 1.3 lw 1.5 lc rgb '#000000'"


def present(w, *series):
    """The series of a picture, (data file, columns, style, title), in order;
    those whose data files have no rows left out."""
    return [w.series(f, columns, style, title) for f, columns, style, title in series if w.rows(f)]


def tavo30(tables, w):
    fits = read(tables, "tavo30-fits.csv",
                "problem subproblem subproblem_title role variable analysis fitted note n harvests knots "
                "time_variable tdiv ymult zmult rmult")
    results = read(tables, "tavo30-results.csv",
                   "subproblem role analysis quantity time estimate lower95 upper95")
    curves = read(tables, "tavo30-curves.csv",
                  "subproblem role analysis time fitted fitted_lower95 fitted_upper95 rgr rgr_lower95 rgr_upper95")
    # The analyses of every sub-problem in order, by (sub-problem, role, analysis).
    ids, an, sub = {}, [], {}
    for r in fits:
        key = (r["subproblem"], r["role"], r["analysis"])
        if key not in ids:
            ids[key] = len(an)
            an.append({})
        a = an[ids[key]]
        a.update(k=r["subproblem"], role=r["role"], how=r["analysis"], name=r["variable"],
                 fitted=r["fitted"] == "TRUE", note=r["note"], plants=r["n"], harvests=r["harvests"],
                 knots=r["knots"])
        s = sub.setdefault(r["subproblem"], {"problem": r["problem"], "stitle": r["subproblem_title"]})
        s.update(x=r["time_variable"], tdiv=r["tdiv"], ymult=r["ymult"], zmult=r["zmult"], rmult=r["rmult"])
        if r["role"] in ("Y", "Z"):
            s[r["role"]] = ids[key]
    for r in results:
        i = ids.get((r["subproblem"], r["role"], r["analysis"]))
        if i is None:
            continue
        qty, t, e = r["quantity"], r["time"], r["estimate"]
        if qty == "observed":
            w.dot(f"a{i}.obs", t, e)
        elif qty == "rgr":
            w.dot(f"a{i}.hrgr", t, e)
        elif qty == "derived":
            w.point(f"a{i}.der", t, e)
            w.limits(f"a{i}.der", t, e, r["lower95"], r["upper95"])
    for r in curves:
        i = ids.get((r["subproblem"], r["role"], r["analysis"]))
        if i is None:
            continue
        t = r["time"]
        w.point(f"a{i}.fit", t, r["fitted"])
        w.band(f"a{i}.band", t, r["fitted_lower95"], r["fitted_upper95"])
        if an[i]["role"] != "ratio":
            w.point(f"a{i}.rate", t, r["rgr"])
            w.band(f"a{i}.rateband", t, r["rgr_lower95"], r["rgr_upper95"])

    def curve(i):
        a = an[i]
        k, r, s = a["k"], a["role"], sub[a["k"]]
        head, x = heading(s["problem"], k, s["stitle"]), axis(s["x"], s["tdiv"])
        y, z = an[s["Y"]]["name"] if "Y" in s else "Y", an[s["Z"]]["name"] if "Z" in s else "Z"
        if r == "ratio":
            ylabel = ratio_of(s["ymult"], y, s["zmult"], z)
            what = f"{a['name']}, the ratio {ylabel}"
        else:
            ylabel = ln_of(s["ymult" if r == "Y" else "zmult"], a["name"])
            what = f"{ylabel} ({r})"
        base, f = f"tavo30-{k}-{safe(a['name'])}", f"a{i}"
        if w.rows(f + ".fit") or w.rows(f + ".obs"):
            w.knots(f + ".knots", a["knots"], [f + ".fit", f + ".band", f + ".obs"])
            ser = present(w, (f + ".band", "1:2:3", "filledcurves lc rgb '#4a7fc1'", "95% limits"),
                          (f + ".fit", "1:2", "lines lw 2 lc rgb '#1f4e8c'", f"fitted ({a['how']})"),
                          (f + ".obs", "1:2", "points pt 7 ps 0.7 lc rgb '#c0392b'", "observed"),
                          (f + ".knots", "1:2", KNOTS, "knots"))
            limits = "with 95% limits" if w.rows(f + ".band") else "(its limits are not numbers)"
            w.picture(w.stem(base + "-fit"), f"{head}\n{what}: {a['how']} fit {limits}", x, ylabel, ser)
        if r == "ratio":
            return
        if w.rows(f + ".rate") or w.rows(f + ".hrgr"):
            w.knots(f + ".rknots", a["knots"], [f + ".rate", f + ".rateband", f + ".hrgr"])
            ser = present(w, (f + ".rateband", "1:2:3", "filledcurves lc rgb '#3d9a5b'", "95% limits"),
                          (f + ".rate", "1:2", "lines lw 2 lc rgb '#1e6b3a'", "relative growth rate"),
                          (f + ".hrgr", "1:2", "points pt 7 ps 0.8 lc rgb '#0b3d1e'", "at the harvests"),
                          (f + ".rknots", "1:2", KNOTS, "knots"))
            w.picture(w.stem(base + "-rgr"),
                      f"{head}\nrelative growth rate of {a['name']} ({r}), {a['how']} fit, with 95% limits"
                      + rmult_note(s["rmult"]),
                      x, f"(1/{r})(d{r}/dX) of {a['name']}, {per(s['x'], s['tdiv'])}", ser)
        else:
            print(f"sub-problem {k}, {a['name']} ({r}): no picture of its growth rate: none of its values is a number")

    def derived(i):
        a = an[i]
        k, s = a["k"], sub[a["k"]]
        y, z = an[s["Y"]], an[s["Z"]]
        f = f"a{i}.der"
        if not w.rows(f):
            print(f"sub-problem {k}: no picture of (1/Z)(dY/dX): none of its values is a number")
            return
        ser = present(w, (f + "band", "1:2:3", "filledcurves lc rgb '#8e6bbf'", "95% limits"),
                      (f, "1:2", "linespoints lw 2 pt 7 ps 0.8 lc rgb '#4b2a7b'", "(1/Z)(dY/dX)"),
                      (f + "nolimits", "1:2", NO_LIMITS, "no 95% limits"))
        w.picture(w.stem(f"tavo30-{k}-derived"),
                  f"{heading(s['problem'], k, s['stitle'])}\n(1/Z)(dY/dX) from the fits of {y['name']} "
                  f"(Y, {y['how']}) and {z['name']} (Z, {z['how']}), with 95% limits",
                  axis(s["x"], s["tdiv"]),
                  f"(1/Z)(dY/dX): {per_part(s['ymult'], y['name'])} per {per_part(s['zmult'], z['name'])} "
                  f"{per(s['x'], s['tdiv'])}", ser)

    def unfitted(a):
        w.unfitted = True
        what = "the ratio Y/Z" if a["role"] == "ratio" else a["role"]
        print(f"sub-problem {a['k']}, {a['name']} ({what}): not drawn: the {a['how']} analysis could not fit it: "
              f"{a['note'] or 'no reason given'} ({a['plants']} plants, {a['harvests']} harvests)")

    for i, a in enumerate(an):
        k, s = a["k"], sub[a["k"]]
        if a["role"] == "derived":
            derived(i)
        elif a["fitted"]:
            curve(i)
        else:
            unfitted(a)
        # The derived quantity needs the fits of both Y and Z.
        if a["role"] == "Z" and "Y" in s:
            y = an[s["Y"]]
            if not (y["fitted"] and a["fitted"]):
                why = (f"{y['name']} (Y) could not be fitted" if a["fitted"] else
                       f"{a['name']} (Z) could not be fitted" if y["fitted"] else
                       f"neither {y['name']} (Y) nor {a['name']} (Z) could be fitted")
                print(f"sub-problem {k}: no picture of (1/Z)(dY/dX), as {why}")


def rgr(tables, w):
    fits = read(tables, "rgr-fits.csv",
                "problem subproblem subproblem_title role variable analysis smoothing segments boundaries "
                "time_variable tdiv ymult zmult rmult")
    results = read(tables, "rgr-results.csv",
                   "subproblem role analysis quantity harvest time estimate se lower95 upper95")
    sub, order = {}, []
    for r in fits:
        k = r["subproblem"]
        if k not in sub:
            order.append(k)
            sub[k] = {"problem": r["problem"], "stitle": r["subproblem_title"], "Y": "Y", "Z": "Z", "bounds": []}
        s = sub[k]
        s.update(x=r["time_variable"], tdiv=r["tdiv"], ymult=r["ymult"], zmult=r["zmult"], rmult=r["rmult"])
        if r["analysis"] == "harvest_mean" and r["role"] in ("Y", "Z"):
            s[r["role"]] = r["variable"]
        if r["analysis"] == "joinery":
            s["smoothing"], s["segments"] = r["smoothing"], r["segments"]
            # A boundary is the last harvest of a segment.
            s["bounds"] = [] if r["boundaries"] == "NA" else [float(b) for b in r["boundaries"].split()]

    seg = {}

    def joined(f, k, h, t, e, lo, up):
        """A joinery row: a new segment breaks the line and the band."""
        n = 1 + sum(1 for b in sub[k]["bounds"] if finite(h) and float(h) > b)
        if f in seg and seg[f] != n:
            w.gap(f)
            w.gap(f + "band")
        seg[f] = n
        w.point(f, t, e)
        w.limits(f, t, e, lo, up)

    for r in results:
        k, role, how, qty, t, e = r["subproblem"], r["role"], r["analysis"], r["quantity"], r["time"], r["estimate"]
        if k not in sub:
            continue
        if how == "harvest_mean" and qty == "observed":
            w.dot(f"s{k}.{role}.plants", t, e)
        elif how == "harvest_mean" and qty == "mean":
            f = f"s{k}.{role}.mean"
            w.point(f, t, e)
            if finite(t) and finite(e):
                if finite(r["se"]):
                    w.put(f + "se", t, e, r["se"])
                else:
                    w.put(f + "nose", t, e)
        elif how == "joinery" and qty == "rate":
            joined(f"s{k}.{role}.rate", k, r["harvest"], t, e, r["lower95"], r["upper95"])
        elif how == "ratio_estimate" and qty == "estimate":
            joined(f"s{k}.est", k, r["harvest"], t, e, r["lower95"], r["upper95"])

    for k in order:
        s = sub[k]
        y, z = s["Y"], s["Z"]
        head, x = heading(s["problem"], k, s["stitle"]), axis(s["x"], s["tdiv"])
        for role, label, which in (("Y", ln_of(s["ymult"], y), safe(y)), ("Z", ln_of(s["zmult"], z), safe(z)),
                                   ("ratio", ratio_of(s["ymult"], y, s["zmult"], z), "ratio")):
            f = f"s{k}.{role}"
            if not w.rows(f + ".mean"):
                continue
            ser = present(w, (f + ".plants", "1:2", "points pt 6 ps 0.7 lc rgb '#999999'", "plants"),
                          (f + ".meanse", "1:2:3", "yerrorbars pt -1 lw 1.5 lc rgb '#c0392b'", "± standard error"),
                          (f + ".mean", "1:2", "linespoints lw 2 pt 7 ps 0.9 lc rgb '#1f4e8c'", "harvest mean"),
                          (f + ".meannose", "1:2", NO_LIMITS, "no standard error"))
            w.picture(w.stem(f"rgr-{k}-means-{which}"), f"{head}\nharvest means of {label} with their standard errors",
                      x, label, ser)
        f = f"s{k}"
        if w.rows(f + ".Y.rate") or w.rows(f + ".Z.rate"):
            if "segments" in s:
                n = s["segments"]
                joinery = f" (joinery, {n} segment{'' if n == '1' else 's'}, spans of {s['smoothing']} harvests)"
            else:
                joinery = " (joinery)"
            ser = present(
                w, (f + ".Y.rateband", "1:2:3", "filledcurves fs transparent solid 0.3 noborder lc rgb '#4a7fc1'",
                    f"95% limits, {y}"),
                (f + ".Y.rate", "1:2", "linespoints lw 2 pt 7 ps 0.7 lc rgb '#1f4e8c'", f"rate of {y}"),
                (f + ".Z.rateband", "1:2:3", "filledcurves fs transparent pattern 4 border lc rgb '#d35400' "
                 "lc rgb '#d35400'", f"95% limits, {z}"),
                (f + ".Z.rate", "1:2", "linespoints lw 2 pt 5 ps 0.7 lc rgb '#a04a00'", f"rate of {z}"),
                (f + ".Y.ratenolimits", "1:2", NO_LIMITS, f"no 95% limits, {y}"),
                (f + ".Z.ratenolimits", "1:2", NO_LIMITS.replace("pt 4", "pt 12"), f"no 95% limits, {z}"))
            w.picture(w.stem(f"rgr-{k}-rates"),
                      f"{head}\nrelative growth rates of {y} and {z} with 95% limits{joinery}" + rmult_note(s["rmult"]),
                      x, f"(1/Y)(dY/dX) and (1/Z)(dZ/dX), {per(s['x'], s['tdiv'])}", ser)
        if w.rows(f + ".est"):
            ser = present(w, (f + ".estband", "1:2:3", "filledcurves lc rgb '#8e6bbf'", "95% limits"),
                          (f + ".est", "1:2", "linespoints lw 2 pt 7 ps 0.7 lc rgb '#4b2a7b'", "ratio estimate"),
                          (f + ".estnolimits", "1:2", NO_LIMITS, "no 95% limits"))
            w.picture(w.stem(f"rgr-{k}-estimates"), f"{head}\nratio estimates of (1/Z)(dY/dX) with 95% limits", x,
                      f"(1/Z)(dY/dX): {per_part(s['ymult'], y)} per {per_part(s['zmult'], z)} "
                      f"{per(s['x'], s['tdiv'])}", ser)


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} TABLES_DIR WORK_DIR [tavo30] [rgr]", file=sys.stderr)
        return 2
    tables, work = argv[1], argv[2]
    w = Work(work)
    status = 0
    for prog, draw in (("tavo30", tavo30), ("rgr", rgr)):
        if prog in argv[3:]:
            try:
                draw(tables, w)
            except BadTable as e:
                print(e, file=sys.stderr)
                status = 1
    w.finish()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
