#!/usr/bin/env python3
"""Runs of studies from a table and a study file, end to end on the real
programs, each compared with a run that must come to the same reports:

- missing values: the plants left out by hand give the same reports, the
  warning is exact, and --strict makes it status 3;
- groups: on a 2 x 2 design each group's reports and plot files equal those
  of a study of its plants alone, and the study's tables (one set, the
  group columns first) are those of the groups' own, read in pandas;
- dates: a time column of ISO dates runs as the days since its origin, and
  the fits table names the origin;
- the errors of a study over its table: the exact message, status 1, and
  no file written.

- the examples: each program's study.toml over the example's data.csv gives
  the reports, plot files and tables of its classic files.

Usage: study_run_test.py BIN_DIR [SOURCE_DIR]
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile

import pandas as pd

BIN = sys.argv[1]
SOURCE = sys.argv[2] if len(sys.argv) > 2 else None
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


# A 2 x 2 design: two cultivars at two nitrogen levels, harvested four
# times, two plants a harvest in each group, in the order a field book
# lists them.
def design_rows():
    rows = []
    n = 0
    for day in (0, 7, 14, 21, 28, 35):
        for cultivar in ("A", "B"):
            for level in ("low", "high"):
                for rep in (1, 2):
                    n += 1
                    g = 1.0 + 0.15 * (cultivar == "B") + 0.2 * (level == "high")
                    f = 2 ** (day / 7.0 * g) * (1 + 0.03 * rep + 0.01 * (n % 3))
                    rows.append({"plant": "P%02d" % n, "cultivar": cultivar, "N": level, "day": day,
                                 "leaf_dw_g": round(0.05 * f, 5), "stem_dw_g": round(0.03 * f * 1.1, 5),
                                 "leaf_area_cm2": round(1.6 * f ** 0.9, 5)})
    return rows


COLUMNS = ["plant", "cultivar", "N", "day", "leaf_dw_g", "stem_dw_g", "leaf_area_cm2"]


def csv_text(rows, columns=COLUMNS, cell=None):
    out = [",".join(columns)]
    for i, r in enumerate(rows):
        out.append(",".join(cell(i, c, r) if cell else str(r[c]) for c in columns))
    return "\n".join(out) + "\n"


STUDY = """title = "Nitrogen trial"
data = "data.csv"
data_title = "Two cultivars at two levels of nitrogen"
time = "day"
plant = "plant"
{extra}
[units]
day = "d"
leaf_dw_g = "g"
stem_dw_g = "g"
leaf_area_cm2 = "cm2"

[[analysis]]
title = "Leaf dry weight and leaf area"
y = "leaf_dw_g"
z = "leaf_area_cm2"
span = 2

[[analysis]]
title = "Shoot dry weight and leaf area, a spline"
y = ["leaf_dw_g", "stem_dw_g"]
y_name = "shoot_dw"
z = "leaf_area_cm2"
y_knots = 1
span = 2
"""


def folder(files):
    d = tempfile.mkdtemp(prefix="study-run-")
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
        with open(os.path.join(d, name), "w", newline="") as f:
            f.write(text)
    return d


def run(program, d, *args):
    p = subprocess.run([os.path.join(BIN, program)] + list(args), cwd=d, capture_output=True, text=True)
    return p.returncode, p.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def split_reports(text, marker=b"SUB-PROBLEM # "):
    parts = text.split(marker)
    return parts[0], parts[1:]


def same_files(a, b, names, what):
    for n in names:
        pa, pb = os.path.join(a, n), os.path.join(b, n)
        check(os.path.exists(pa) and os.path.exists(pb) and read(pa) == read(pb), "%s: %s differs" % (what, n))


REPORTS = {"TAVO30": ["SUMMARY", "OUT", "fort4"], "RGR": ["SUMMARY", "OUT", "fort11", "fort13", "fort14", "fort15"]}


def test_missing_values():
    rows = design_rows()
    # Two plants without a leaf dry weight, one without a time.
    gone = {3: "leaf_dw_g", 12: "leaf_dw_g"}
    untimed = 20

    def cell(i, c, r):
        if gone.get(i) == c:
            return "NA" if i == 3 else ""
        if i == untimed and c == "day":
            return ""
        return str(r[c])

    study = STUDY.format(extra="")
    with_missing = folder({"data.csv": csv_text(rows, cell=cell), "study.toml": study})
    by_hand = folder({"data.csv": csv_text([r for i, r in enumerate(rows) if i not in gone and i != untimed]),
                      "study.toml": study})
    timed = folder({"data.csv": csv_text([r for i, r in enumerate(rows) if i != untimed]), "study.toml": study})
    for program in ("TAVO30", "RGR"):
        for d in (with_missing, by_hand, timed):
            for n in REPORTS[program]:
                if os.path.exists(os.path.join(d, n)):
                    os.remove(os.path.join(d, n))
        status, err = run(program, with_missing)
        check(status == 0, "%s missing: status %d" % (program, status))
        warnings = [l for l in err.splitlines() if "warning" in l]
        expected = [
            program + ": warning: data set data.csv: 1 plant with no time (day) is left out of every analysis: "
                      "line 22 (P21)",
            program + ": warning: data set data.csv: analysis 1 (\"Leaf dry weight and leaf area\") leaves out 2 "
                      "plants with a missing value: line 5 (P04, time 0) has none in leaf_dw_g; line 14 (P13, "
                      "time 7) has none in leaf_dw_g",
            program + ": warning: data set data.csv: analysis 2 (\"Shoot dry weight and leaf area, a spline\") "
                      "leaves out 2 plants with a missing value: line 5 (P04, time 0) has none in leaf_dw_g; "
                      "line 14 (P13, time 7) has none in leaf_dw_g",
        ]
        check(warnings == expected, "%s missing: warnings\n%s" % (program, "\n".join(warnings)))
        run(program, by_hand)
        # Both analyses use the column: the reports are those of the data
        # set without the plants, whole.
        same_files(with_missing, by_hand, REPORTS[program], program + " missing values left out by hand")
        status, err = run(program, with_missing, "--strict")
        check(status == 3, "%s missing --strict: status %d" % (program, status))

    # A column only one analysis uses: only that analysis leaves the plants
    # out; the other runs on all of them.
    one = STUDY.format(extra="").replace('y = ["leaf_dw_g", "stem_dw_g"]', 'y = ["stem_dw_g", "stem_dw_g"]')
    for d in (with_missing, by_hand, timed):
        with open(os.path.join(d, "study.toml"), "w") as f:
            f.write(one)
    run("TAVO30", with_missing)
    run("TAVO30", by_hand)
    run("TAVO30", timed)
    _, subs = split_reports(read(os.path.join(with_missing, "SUMMARY")))
    _, hand = split_reports(read(os.path.join(by_hand, "SUMMARY")))
    _, full = split_reports(read(os.path.join(timed, "SUMMARY")))
    check(len(subs) == 2 and subs[0] == hand[0], "missing in one analysis: its sub-problem is not that of the plants "
                                                 "left out by hand")
    check(len(subs) == 2 and subs[1] == full[1], "missing in one analysis: the other sub-problem lost plants")
    for d in (with_missing, by_hand, timed):
        shutil.rmtree(d)


def test_groups():
    rows = design_rows()
    by = 'by = ["cultivar", "N"]'
    grouped = folder({"data.csv": csv_text(rows), "study.toml": STUDY.format(extra=by)})
    groups = [("A", "low"), ("A", "high"), ("B", "low"), ("B", "high")]
    for program in ("TAVO30", "RGR"):
        status, err = run(program, grouped, "-o", "reports", "--csv", "tables-" + program)
        check(status == 0, "%s groups: status %d\n%s" % (program, status, err))
        check(sorted(os.listdir(os.path.join(grouped, "reports"))) ==
              sorted("cultivar=%s_N=%s" % g for g in groups), "%s groups: folders %s" %
              (program, os.listdir(os.path.join(grouped, "reports"))))
        alone_tables = []
        for c, n in groups:
            alone = folder({"data.csv": csv_text([r for r in rows if (r["cultivar"], r["N"]) == (c, n)]),
                            "study.toml": STUDY.format(extra="")})
            status, _ = run(program, alone, "--csv", "tables")
            check(status == 0, "%s group %s %s alone: status %d" % (program, c, n, status))
            same_files(os.path.join(grouped, "reports", "cultivar=%s_N=%s" % (c, n)), alone, REPORTS[program],
                       "%s group %s, %s against a study of its plants alone" % (program, c, n))
            alone_tables.append((c, n, alone))
        tables = os.path.join(grouped, "tables-" + program)
        for name in sorted(os.listdir(tables)):
            t = pd.read_csv(os.path.join(tables, name), keep_default_na=False)
            check(list(t.columns[:3]) == ["cultivar", "N", "data_set"], "%s: columns %s" % (name, list(t.columns)))
            check(list(dict.fromkeys(zip(t.cultivar, t.N))) == groups, "%s: groups %s" % (name, set(zip(t.cultivar, t.N))))
            # Each group's rows are those of the study of its plants alone,
            # but for the plant's row, which is its row of the whole table.
            whole = pd.read_csv(os.path.join(tables, name), dtype=str, keep_default_na=False)
            own = pd.concat([pd.read_csv(os.path.join(alone, "tables", name), dtype=str, keep_default_na=False)
                             for _, _, alone in alone_tables], ignore_index=True)
            check(whole.drop(columns=["cultivar", "N", "plant"], errors="ignore")
                  .equals(own.drop(columns=["plant"], errors="ignore")),
                  "%s: the rows are not those of the groups' own studies" % name)
            rows_of = {r["plant"]: str(i + 1) for i, r in enumerate(rows)}
            if "plant" not in whole.columns:
                continue
            ids = whole[whole.plant_id != "NA"]
            check(len(ids) > 0 and all(rows_of[i] == p for i, p in zip(ids.plant_id, ids.plant)),
                  "%s: a plant's row is not its row of the table" % name)
        if program == "TAVO30":
            fits = pd.read_csv(os.path.join(tables, "tavo30-fits.csv"))
            check(set(fits.time_unit) == {"d"} and set(fits.y_unit) == {"g"} and set(fits.z_unit) == {"cm2"},
                  "tavo30-fits.csv: units %s %s %s" % (set(fits.time_unit), set(fits.y_unit), set(fits.z_unit)))
            res = pd.read_csv(os.path.join(tables, "tavo30-results.csv"))
            obs = res[(res.quantity == "observed") & (res.subproblem == 1) & (res.role == "Y")]
            check(sorted(obs.plant_id) == sorted(r["plant"] for r in rows), "tavo30-results.csv: plant ids")
            check(set(res.variable) >= {"leaf_dw_g", "leaf_area_cm2", "shoot_dw"},
                  "tavo30-results.csv: full names %s" % set(res.variable))
        # Side by side, the groups write the same files.
        status, err = run(program, grouped, "-j", "3", "-o", "reports-j3", "--csv", "tables-j3-" + program)
        check(status == 0, "%s groups -j 3: status %d\n%s" % (program, status, err))
        check(sorted(l.split(":")[0] for l in err.splitlines() if l.startswith("cultivar=") and
                     ("ok" in l or "finished" in l)) == sorted("cultivar=%s_N=%s" % g for g in groups),
              "%s groups -j 3: a line for each group\n%s" % (program, err))
        for c, n in groups:
            g = "cultivar=%s_N=%s" % (c, n)
            same_files(os.path.join(grouped, "reports", g), os.path.join(grouped, "reports-j3", g), REPORTS[program],
                       "%s group %s with -j 3" % (program, g))
        same_files(tables, os.path.join(grouped, "tables-j3-" + program), os.listdir(tables),
                   "%s tables with -j 3" % program)
        if SOURCE:
            # Drawn, each group's sub-problems are pictures of their own: as
            # many as its study alone gives, named by the group.
            def pictures(folder, work):
                os.makedirs(work)
                subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "plot_tables.py"), folder, work,
                                program.lower()], capture_output=True, check=True)
                with open(os.path.join(work, "pictures")) as f:
                    return f.read().split()
            drawn = pictures(tables, os.path.join(grouped, "work-" + program))
            for c, n, alone in alone_tables:
                own = pictures(os.path.join(alone, "tables"), os.path.join(alone, "work"))
                prefix = "%s-%s_%s-" % (program.lower(), c, n)
                check(len(own) > 0 and len([p for p in drawn if p.startswith(prefix)]) == len(own),
                      "%s pictures of group %s %s: %s, alone %s" % (program, c, n, drawn, own))
        for _, _, alone in alone_tables:
            shutil.rmtree(alone)
    shutil.rmtree(grouped)


def test_too_many_plants():
    # 201 plants of cultivar B, 24 of A: B is declined, with a warning that
    # names it, and A runs as it would alone.
    rows = design_rows()
    a_rows = [r for r in rows if r["cultivar"] == "A"][:24]
    b_rows = [dict(r, plant="B%03d" % k) for k, r in enumerate(rows[k % len(rows)] for k in range(201))]
    for r in b_rows:
        r["cultivar"] = "B"
    d = folder({"data.csv": csv_text(a_rows + b_rows), "study.toml": STUDY.format(extra='by = ["cultivar"]')})
    alone = folder({"data.csv": csv_text(a_rows), "study.toml": STUDY.format(extra="")})
    for program in ("TAVO30", "RGR"):
        status, err = run(program, d)
        check(status == 0, "%s 201 plants: status %d\n%s" % (program, status, err))
        warning = ("cultivar=B: %s: warning: data set data.csv: group cultivar=B holds 201 plants, more than the 200 "
                   "the tables hold: every analysis of group cultivar=B is declined with a message in the reports"
                   % program)
        check(warning in err.splitlines(), "%s 201 plants: the warning\n%s" % (program, err))
        summary = read(os.path.join(d, "cultivar=B", "SUMMARY"))
        check(summary.count(b"ONLY 200 DATA ELEMENTS ARE PERMITTED") == 2, "%s 201 plants: the reports" % program)
        run(program, alone)
        same_files(os.path.join(d, "cultivar=A"), alone, REPORTS[program], program + " the group beside 201 plants")
    shutil.rmtree(d)
    shutil.rmtree(alone)


def test_dates():
    rows = design_rows()
    dates = {0: "2024-05-03", 7: "2024-05-10", 14: "2024-05-17", 21: "2024-05-24", 28: "2024-05-31",
             35: "2024-06-07T10:30"}

    def cell(i, c, r):
        return dates[r["day"]] if c == "day" else str(r[c])

    numeric = folder({"data.csv": csv_text(rows), "study.toml": STUDY.format(extra="")})
    dated = folder({"data.csv": csv_text(rows, cell=cell), "study.toml": STUDY.format(extra="")})
    later = folder({"data.csv": csv_text(rows, cell=cell),
                    "study.toml": STUDY.format(extra='time_origin = "2024-04-26"')})
    for d in (numeric, dated, later):
        status, err = run("TAVO30", d, "--csv", "tables")
        check(status == 0, "dates: status %d\n%s" % (status, err))
    same_files(numeric, dated, REPORTS["TAVO30"], "dates against their days")
    origin = pd.read_csv(os.path.join(dated, "tables", "tavo30-fits.csv")).time_origin
    check(set(origin) == {"2024-05-03"}, "dates: the fits table's origin %s" % set(origin))
    check(pd.read_csv(os.path.join(numeric, "tables", "tavo30-fits.csv")).time_origin.isna().all(),
          "numeric times: an origin in the fits table")
    res = pd.read_csv(os.path.join(later, "tables", "tavo30-results.csv"))
    check(sorted(set(res[res.quantity == "observed"].time)) == [7, 14, 21, 28, 35, 42],
          "time_origin a week earlier: times %s" % sorted(set(res.time)))
    for d in (numeric, dated, later):
        shutil.rmtree(d)


# The errors of a study over its table: (what is changed, the program, the
# arguments, the message).  Each run must write nothing.
def bad_cases():
    rows = design_rows()
    base = STUDY.format(extra="")
    ten = ["m%d" % k for k in range(1, 11)]
    wide = csv_text([dict(r, **{m: 1.5 for m in ten}) for r in rows], COLUMNS + ten)
    many = 'title = "Wide"\ndata = "data.csv"\ntime = "day"\n' + "".join(
        '\n[[analysis]]\ntitle = "A%d"\ny = "%s"\nz = "%s"\n' % (k, ten[2 * k], ten[2 * k + 1]) for k in range(5))
    bad_cell = csv_text(rows, cell=lambda i, c, r: "n.d." if (i, c) == (5, "stem_dw_g") else str(r[c]))
    bad_time = csv_text(rows, cell=lambda i, c, r: "day 7" if (i, c) == (9, "day") else str(r[c]))
    clash = csv_text([dict(r, cultivar="A/1" if r["cultivar"] == "A" else "A_1") for r in rows])
    return [
        ("a column not in the table", {"study.toml": base.replace('y = "leaf_dw_g"', 'y = "leaf_dw"')}, "TAVO30", [],
         'TAVO30: study file study.toml, line 15, column 1, key y of [[analysis]] 1: no column "leaf_dw" in data '
         "set data.csv; its columns are: leaf_dw_g, plant, cultivar, N, day, stem_dw_g, leaf_area_cm2"),
        ("a time column not in the table", {"study.toml": base.replace('time = "day"', 'time = "days"')}, "RGR", [],
         'RGR: study file study.toml, line 4, column 1, key time: no column "days" in data set data.csv; its '
         "columns are: day, plant, cultivar, N, leaf_dw_g, stem_dw_g, leaf_area_cm2"),
        ("a group column not in the table", {"study.toml": STUDY.format(extra='by = ["cultivar", "n"]')}, "TAVO30",
         [], 'TAVO30: study file study.toml, line 6, column 1, key by: no column "n" in data set data.csv; its '
             "columns are: N, plant, cultivar, day, leaf_dw_g, stem_dw_g, leaf_area_cm2"),
        ("more than 9 measured columns", {"data.csv": wide, "study.toml": many}, "TAVO30", [],
         "TAVO30: study.toml: the analyses use 10 measured columns, more than the 9 a data set holds beside its "
         'time: analysis 1 y "m1", analysis 1 z "m2", analysis 2 y "m3", analysis 2 z "m4", analysis 3 y "m5", '
         'analysis 3 z "m6", analysis 4 y "m7", analysis 4 z "m8", analysis 5 y "m9", analysis 5 z "m10"; run '
         "the analyses of the others in a second study"),
        ("a cell that is not a number", {"data.csv": bad_cell}, "RGR", [],
         'RGR: data set data.csv, line 7, column stem_dw_g: found "n.d.", which is not a number or a missing '
         'value ("", "NA"): write it as a number, or list it in the study file\'s missing'),
        ("a time that is not a number", {"data.csv": bad_time}, "TAVO30", [],
         'TAVO30: data set data.csv, line 11, column day: found "day 7", which is not a number or a missing '
         'value ("", "NA"): write it as a number, or list it in the study file\'s missing'),
        ("two groups in one folder", {"data.csv": clash, "study.toml": STUDY.format(extra='by = ["cultivar"]')},
         "TAVO30", [],
         'TAVO30: study file study.toml, line 6, column 1, key by: the groups "A/1" and "A_1" would share the '
         "folder cultivar=A_1: make their values differ in letters or digits"),
        ("a boundary beyond the harvests", {"study.toml": base.replace("span = 2\n\n[[", "span = 2\nboundaries = [6]"
                                                                       "\n\n[[")}, "RGR", [],
         "RGR: study file study.toml, line 18, column 1, key boundaries of [[analysis]] 1: 6 is not between 0 and "
         "the 6 harvests: each boundary is the last harvest of a segment, rising, below the last"),
        ("a knot set at 0", {"study.toml": base.replace("y_knots = 1", "y_knots = [0.0]")}, "TAVO30", [],
         "TAVO30: study file study.toml, line 24, column 1, key y_knots of [[analysis]] 2: knot 1 is set at 0, "
         'which the spline reads as a knot to estimate; set it a little off 0, or write "estimate"'),
        ("a table with no study file", {"study.toml": None}, "TAVO30", ["--data", "data.csv"],
         "TAVO30: --data data.csv: a table is read by the column names a study file gives, and there is no study "
         'file (study.toml here, or --problem FILE.toml): write one with "tavo30 --init data.csv", then run again'),
        ("--write-classic: digits beyond a classic field",
         {"data.csv": csv_text(rows, cell=lambda i, c, r: "0.000012345678" if (i, c) == (2, "leaf_dw_g") else
                               ("12345678.25" if (i, c) == (4, "leaf_area_cm2") else str(r[c])))},
         "TAVO30", ["--write-classic", "classic"],
         "TAVO30: --write-classic: the study cannot be written as classic files without changing it:\n"
         "TAVO30:   data set data.csv, line 4, column leaf_dw_g: 1.2345678e-05 cannot be written in the 10 columns "
         "of a classic data set's field without losing digits\n"
         "TAVO30:   data set data.csv, line 6, column leaf_area_cm2: 12345678.25 cannot be written in the 10 "
         "columns of a classic data set's field without losing digits"),
        ("--write-classic: plants left out of one analysis", {"data.csv": csv_text(
            rows, cell=lambda i, c, r: "NA" if (i, c) == (2, "stem_dw_g") else str(r[c]))},
         "RGR", ["--write-classic", "classic"],
         "RGR: --write-classic: the study cannot be written as classic files without changing it:\n"
         "RGR:   analysis 2 leaves out plants with a missing value, and a classic data set has one set of plants "
         "for every analysis: leave those plants out of the table, or fill in their values"),
        ("--write-classic: a file there already", {"classic/cultivar=B/fort2": "kept\n",
                                                  "study.toml": STUDY.format(extra='by = ["cultivar"]')},
         "TAVO30", ["--write-classic", "classic"],
         "TAVO30: --write-classic: classic/cultivar=B/fort2 is there already, and is not overwritten: write into "
         "another folder, or move it away"),
        ("a study with no data", {"study.toml": base.replace('data = "data.csv"\n', "")}, "RGR", [],
         'RGR: study.toml names no data: add data = "FILE.csv" to it, or give --data FILE.csv'),
    ]


def test_bad_input():
    for what, change, program, args, message in bad_cases():
        files = {"data.csv": csv_text(design_rows()), "study.toml": STUDY.format(extra="")}
        files.update(change)
        d = folder({k: v for k, v in files.items() if v is not None})
        before = sorted(os.path.join(p, f) for p, _, fs in os.walk(d) for f in fs + ["/"])
        status, err = run(program, d, *args)
        check(status == 1, "%s: status %d" % (what, status))
        check(err.rstrip("\n") == message, "%s: message\n%s\nnot\n%s" % (what, err.rstrip("\n"), message))
        after = sorted(os.path.join(p, f) for p, _, fs in os.walk(d) for f in fs + ["/"])
        check(after == before, "%s: files written %s" % (what, sorted(set(after) - set(before))))
        shutil.rmtree(d)


def test_examples():
    if not SOURCE:
        return
    examples = os.path.join(SOURCE, "examples")
    for name in sorted(os.listdir(examples)):
        for program in ("TAVO30", "RGR"):
            own = os.path.join(examples, name, program.lower())
            if not os.path.exists(os.path.join(own, "study.toml")):
                continue
            d = tempfile.mkdtemp(prefix="study-example-")
            os.makedirs(os.path.join(d, "classic"))
            os.makedirs(os.path.join(d, "table", "run"))
            shutil.copy(os.path.join(examples, name, "fort1"), os.path.join(d, "classic"))
            shutil.copy(os.path.join(own, "fort2"), os.path.join(d, "classic"))
            shutil.copy(os.path.join(examples, name, "data.csv"), os.path.join(d, "table"))
            shutil.copy(os.path.join(own, "study.toml"), os.path.join(d, "table", "run"))
            a = run(program, os.path.join(d, "classic"), "--csv", "tables")
            b = run(program, os.path.join(d, "table", "run"), "--csv", "tables")
            check(a[0] == b[0] == 0, "example %s %s: status %d, %d" % (name, program, a[0], b[0]))
            tables = sorted(os.listdir(os.path.join(d, "classic", "tables")))
            check(len(tables) >= 2, "example %s %s: tables %s" % (name, program, tables))
            same_files(os.path.join(d, "classic"), os.path.join(d, "table", "run"),
                       REPORTS[program] + [os.path.join("tables", t) for t in tables],
                       "example %s %s from its study file" % (name, program))
            shutil.rmtree(d)


for test in (test_missing_values, test_groups, test_too_many_plants, test_dates, test_bad_input, test_examples):
    test()
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
