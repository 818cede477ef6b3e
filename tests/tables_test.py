#!/usr/bin/env python3
"""The tidy tables of the three example studies, read as a user would read
them: with Python's csv module and with pandas.

Each study runs with --csv in a fresh folder, and the test checks:
- every table has its columns, in order, and rows of as many fields;
- pandas gives the number columns a number type and reads NA as missing;
- the estimates, standard errors and limits of every kind of row equal the
  fields of the reports and plot files of the same run, to their printed
  digits (rates times RMULT where the reports scale them);
- the curves table at the harvest times holds the fitted values and rates
  of the results table exactly.

    tests/tables_test.py BIN_DIR SOURCE_DIR
"""
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pandas as pd

BIN, SOURCE = sys.argv[1], sys.argv[2]
failures = []
checks = 0


def check(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)


COLUMNS = {
    "tavo30-results.csv": "data_set problem subproblem subproblem_title role variable analysis quantity plant plant_id "
                          "harvest time n estimate se lower95 upper95 df residual",
    "tavo30-fits.csv": "data_set problem subproblem subproblem_title role variable analysis fitted note n harvests "
                       "degree computation knots knots_set migration_steps migration_limited rss rss_df rss_ms pure_error_ss "
                       "pure_error_df lack_of_fit_ss lack_of_fit_df lack_of_fit_f lack_of_fit_p correlation "
                       "time_variable time_unit time_origin y_unit z_unit tdiv ymult zmult rmult",
    "tavo30-terms.csv": "data_set problem subproblem subproblem_title role variable analysis degree coefficient se t",
    "tavo30-curves.csv": "data_set problem subproblem subproblem_title role variable analysis time harvest fitted "
                         "fitted_se fitted_lower95 fitted_upper95 rgr rgr_se rgr_lower95 rgr_upper95",
    "rgr-results.csv": "data_set problem subproblem subproblem_title role variable analysis quantity plant plant_id "
                       "harvest time n estimate se lower95 upper95 df residual",
    "rgr-fits.csv": "data_set problem subproblem subproblem_title role variable analysis n harvests smoothing segments "
                    "boundaries time_variable time_unit time_origin y_unit z_unit tdiv ymult zmult rmult",
}
TEXT = {"data_set", "problem", "subproblem_title", "role", "variable", "analysis", "quantity", "plant_id", "note",
        "knots", "boundaries", "time_variable", "time_unit", "time_origin", "y_unit", "z_unit", "fitted",
        "migration_limited", "computation"}


def run(program, study):
    d = tempfile.mkdtemp(prefix="tables-")
    shutil.copy(os.path.join(SOURCE, "examples", study, "fort1"), d)
    shutil.copy(os.path.join(SOURCE, "examples", study, program, "fort2"), d)
    r = subprocess.run([os.path.join(BIN, program), "--csv", "tables"], cwd=d, capture_output=True)
    check(r.returncode == 0, "%s %s: exit status %d: %s" % (program, study, r.returncode, r.stderr[-300:]))
    return d


def read_text(path):
    with open(path, newline="") as f:
        return f.read().replace("\r\n", "\n")


def near(printed, value, decimals, what):
    """printed (a report field) is value to `decimals` decimals."""
    if printed in ("NaN",) or (isinstance(value, float) and math.isnan(value)):
        check(printed == "NaN" and math.isnan(value), "%s: printed %s, table %r" % (what, printed, value))
        return
    tol = 0.5 * 10 ** -decimals * (1 + 1e-9) + 1e-12
    check(abs(float(printed) - value) <= tol, "%s: printed %s, table %r" % (what, printed, value))


def near_e(printed, value, what):
    """An E11.4 field: four significant digits."""
    mant, exp = printed.split("E")
    tol = 0.5e-4 * 10 ** int(exp) * (1 + 1e-9)
    check(abs(float(printed) - value) <= tol, "%s: printed %s, table %r" % (what, printed, value))


def structure(folder):
    """The csv module and pandas on every table of a run."""
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            raw = f.read()
        raw.decode("utf-8")  # valid UTF-8, or this raises
        check(b"\r" not in raw, "%s: LF line ends only" % name)
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        check(rows[0] == COLUMNS[name].split(), "%s: columns %s" % (name, rows[0]))
        for r in rows[1:]:
            check(len(r) == len(rows[0]), "%s: a row of %d fields" % (name, len(r)))
        table = pd.read_csv(path)
        for c in table.columns:
            if c in TEXT:
                continue
            check(pd.api.types.is_numeric_dtype(table[c]), "%s: column %s is read as %s" % (name, c, table[c].dtype))
            # NA, and only NA, is missing.
            raw_col = [r[rows[0].index(c)] for r in rows[1:]]
            check(table[c].isna().sum() == raw_col.count("NA"), "%s: column %s: NA not read as missing" % (name, c))
    return {n: pd.read_csv(os.path.join(folder, n)) for n in os.listdir(folder)}


def by_subproblem(text, marker="SUB-PROBLEM # "):
    parts = text.split(marker)
    return {int(p[:2]): p for p in parts[1:]}


def rows_after(lines, start, pattern):
    """The lines from start on that match pattern, until one does not (blank lines skipped)."""
    out = []
    i = start
    while i < len(lines) and not lines[i].strip():
        i += 1
    while i < len(lines) and re.match(pattern, lines[i]):
        out.append(lines[i])
        i += 1
    return out


NUM = r"\s*-?(\d+\.\d*|NaN|Inf|-Inf)"


def tavo30(study):
    d = run("tavo30", study)
    t = structure(os.path.join(d, "tables"))
    res, fits, terms, curves = (t["tavo30-%s.csv" % n] for n in ("results", "fits", "terms", "curves"))
    out = by_subproblem(read_text(os.path.join(d, "OUT")))
    for k, part in out.items():
        lines = part.split("\n")
        f = fits[fits.subproblem == k]
        for _, fit in f.iterrows():
            name = fit.variable
            rows = res[(res.subproblem == k) & (res.variable == name) & (res.analysis == fit.analysis)]
            rmult = fit.rmult
            where = "%s %d %s %s" % (study, k, name, fit.analysis)
            # No example's stepwise fit fails its check: every one is classic.
            check(pd.isna(fit.computation) if fit.analysis == "derived" else fit.computation == "classic",
                  where + ": computation")
            if fit.analysis == "derived":
                at = next(i for i, l in enumerate(lines) if "DERIVED QUANTITIES OF THE FORM" in l)
                table = rows_after(lines, at + 3, r"^\s+-?\d+\.\d{4}\s")
                got = rows[rows.quantity == "derived"]
                check(len(table) == len(got), where + ": rows of the derived table")
                for line, (_, r) in zip(table, got.iterrows()):
                    v = line.split()
                    for field, value in zip(v[1:], (r.estimate, r.se, r.lower95, r.upper95)):
                        near(field, value, 4, where + " derived")
                corr = next(l for l in lines if "CORRELATION BETWEEN RGR FOR Y" in l)
                near(corr.split("=")[1].strip(), fit.correlation, 4, where + " correlation")
                continue
            if not fit.fitted:
                continue
            if fit.analysis == "spline":
                # The knot report, the migration and the knots it left.
                start = next(i for i, l in enumerate(lines) if re.search(r"KNOT DATA FOR %s\s*$" % re.escape(name), l))
                end = next(i for i in range(start, len(lines)) if "RAW, TRANSFORMED AND FITTED VALUES OF" in lines[i])
                block = lines[start:end]
                read = [l.split()[-1] for l in block if re.match(r"^\s+(ESTIMATED|SET AS)\s", l)]
                check(int(fit.knots_set) == sum("SET AS" in l for l in block), where + ": knots set")
                steps = [int(l.split("=")[1]) for l in block if "NUMBER OF ITERATIONS FOR KNOT MIGRATION" in l]
                check(int(fit.migration_steps) == (steps[0] if steps else 0), where + ": migration steps")
                after = [i for i, l in enumerate(block) if "KNOT POSITIONS AFTER ITERATIONS ARE" in l]
                final = rows_after(block, after[0] + 1, r"^\s+-?\d+\.\d{2}\s*$") if after else read
                knots = str(fit.knots).split()
                check(len(knots) == len(final), where + ": knots after the migration")
                for field, value in zip(final, knots):
                    near(field.strip(), float(value), 2, where + " knot")
            # The fitted values: a full line per harvest, a short one per plant that continues it.
            at = next(i for i, l in enumerate(lines) if re.search(r"RAW, TRANSFORMED AND FITTED VALUES OF %s\s*$" % re.escape(name), l))
            table = rows_after(lines, at + 3, r"^\s.*\|")
            fitted = rows[rows.quantity == "fitted"]
            observed = rows[rows.quantity == "observed"]
            full = [l for l in table if l[:10].strip()]
            check(len(full) == len(fitted), where + ": fitted rows")
            check(len(table) == len(observed), where + ": observed rows")
            for line, (_, r) in zip(full, fitted.iterrows()):
                v = line.replace("|", " ").split()
                near(v[0], r.time, 2, where + " time")
                for field, value in zip(v[3:7], (r.estimate, r.se, r.lower95, r.upper95)):
                    near(field, value, 4, where + " fitted")
            for line, (_, r) in zip(table, observed.iterrows()):
                v = line.replace("|", " ").split()
                near(v[-1], r.residual, 4, where + " residual")
                near(v[2] if line[:10].strip() else v[1], r.estimate, 4, where + " observed")
            # The growth rates, times RMULT.
            rgr = rows[rows.quantity == "rgr"]
            if fit.role != "ratio":
                at = next(i for i, l in enumerate(lines) if re.search(r"RELATIVE GROWTH RATES FOR %s\s*$" % re.escape(name), l))
                table = rows_after(lines, at + 3, r"^\s+-?\d+\.\d{4}\s")
                check(len(table) == len(rgr), where + ": rate rows")
                for line, (_, r) in zip(table, rgr.iterrows()):
                    v = line.split()
                    for field, value in zip(v[1:], (r.estimate, r.se, r.lower95, r.upper95)):
                        near(field, value * rmult, 4, where + " rgr")
            else:
                check(rgr.empty, where + ": no rates for the ratio")
            # The curves at the harvest times are the fitted values and rates, exactly.
            c = curves[(curves.subproblem == k) & (curves.variable == name)]
            at_h = c[c.harvest.notna()]
            check(len(c) >= 200, where + ": a grid of 200 times or more")
            check(list(at_h.harvest.astype(int)) == list(fitted.harvest), where + ": curve rows at each harvest")
            for (_, cr), (_, r) in zip(at_h.iterrows(), fitted.iterrows()):
                check(cr.time == r.time and cr.fitted == r.estimate and cr.fitted_upper95 == r.upper95,
                      where + ": the curve at harvest %d" % r.harvest)
            for (_, cr), (_, r) in zip(at_h.iterrows(), rgr.iterrows()):
                check(cr.rgr == r.estimate and cr.rgr_se == r.se, where + ": the rate curve at harvest %d" % r.harvest)
            # The stepwise equation and the split of the residual.
            if fit.analysis == "stepwise":
                tr = terms[(terms.subproblem == k) & (terms.variable == name)]
                check(len(tr) == fit.degree + 1, where + ": terms")
                heading = max(i for i, l in enumerate(lines[:at]) if "FINAL ESTIMATING EQUATION" in l)
                eq = rows_after(lines, heading + 3, r"^   \d\s")
                for line, (_, r) in zip(eq, tr.iterrows()):
                    v = line.split()
                    near_e(v[1], r.coefficient, where + " coefficient")
                    near_e(v[2], r.se, where + " coefficient SE")
                    near(v[3], r.t, 2, where + " t")
                lof = max(i for i, l in enumerate(lines[:at]) if "THE RESIDUAL SUM OF SQUARES WAS" in l)
                pe = re.search(r"WAS\s+(-?[\d.]+)\s+WITH\s+(\d+)", lines[lof])
                lf = re.search(r"WAS\s+(-?[\d.]+)\s+WITH\s+(\d+)", lines[lof + 2])
                near(pe.group(1), fit.pure_error_ss, 6, where + " pure error")
                check(int(pe.group(2)) == fit.pure_error_df, where + " pure error D.F.")
                near(lf.group(1), fit.lack_of_fit_ss, 6, where + " lack of fit")
                check(int(lf.group(2)) == fit.lack_of_fit_df, where + " lack of fit D.F.")
    shutil.rmtree(d)


def rgr(study):
    d = run("rgr", study)
    t = structure(os.path.join(d, "tables"))
    res, fits = t["rgr-results.csv"], t["rgr-fits.csv"]
    summary = by_subproblem(read_text(os.path.join(d, "SUMMARY")))
    row = r"^\s{4}[\s\d]{4}\s{2}"
    plot13 = [l.split() for l in read_text(os.path.join(d, "fort13")).split("\n") if l.strip()]
    plot14 = [l.split() for l in read_text(os.path.join(d, "fort14")).split("\n") if l.strip()]
    for k, part in summary.items():
        lines = part.split("\n")
        rmult = fits[fits.subproblem == k].rmult.iloc[0]
        for i, l in enumerate(lines):
            m = re.match(r"^1\s+HARVEST\s+TIME\s+(.{8})\s+S\.E\.", l)
            r = re.match(r"^1 RGR ESTIMATES FOR (.{8}) BASED", l)
            e = "ESTIMATED VALUES FOR" in l
            if not (m or r or e):
                continue
            table = [x for x in rows_after(lines, i + (1 if m else 5 if r else 6), r"^(\s*|" + row + ".*)$") if x.strip()]
            if m:
                got = res[(res.subproblem == k) & (res.variable == m.group(1).rstrip()) & (res.quantity == "mean")]
                values = lambda g: (g.estimate, g.se)
                scale, where = 1, "%s %d mean of %s" % (study, k, m.group(1))
            elif r:
                got = res[(res.subproblem == k) & (res.variable == r.group(1).rstrip()) & (res.quantity == "rate")]
                values = lambda g: (g.estimate, g.se)
                scale, where = rmult, "%s %d rate of %s" % (study, k, r.group(1))
            else:
                got = res[(res.subproblem == k) & (res.quantity == "estimate")]
                values = lambda g: (g.estimate, g.se)
                scale, where = 1, "%s %d ratio estimate" % (study, k)
            check(len(table) == len(got), where + ": %d rows, %d in the table" % (len(table), len(got)))
            for line, (_, g) in zip(table, got.iterrows()):
                v = line.split()
                check(int(v[0]) == g.harvest, where + ": harvest")
                for field, value in zip(v[2:4], values(g)):
                    near(field, value * scale, 5, where)
                check(int(v[4]) == (g.n if m else g.df), where + ": count or D.F.")
    # The limits of plot files 13 and 14, line by line in the order of the sub-problems.
    ry = res[(res.quantity == "rate") & (res.role == "Y")]
    rz = res[(res.quantity == "rate") & (res.role == "Z")]
    est = res[res.quantity == "estimate"]
    check(len(plot13) == len(ry) == len(rz) == len(plot14) == len(est), "%s: plot file lines" % study)
    for p, (_, y), (_, z) in zip(plot13, ry.iterrows(), rz.iterrows()):
        for field, value in zip(p[1:], (y.estimate, y.upper95, y.lower95, z.estimate, z.upper95, z.lower95)):
            near(field, value, 5, "%s fort13" % study)
    for p, (_, g) in zip(plot14, est.iterrows()):
        for field, value in zip(p[1:], (g.estimate, g.upper95, g.lower95)):
            near(field, value, 5, "%s fort14" % study)
    shutil.rmtree(d)


for study in ("sunflower", "radish", "maize"):
    tavo30(study)
    rgr(study)
for f in failures[:40]:
    print("FAIL:", f)
print("%d checks, %d failures" % (checks, len(failures)))
sys.exit(1 if failures else 0)
