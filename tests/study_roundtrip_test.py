#!/usr/bin/env python3
"""A study given as a table and a study file runs to the very reports and
plot files of the same study given as the classic fixed-column files.

Several hundred studies are generated here, each written both ways: a
classic data set and problem file (one for each program), and a table (in
random column order, with id and note columns beside the measured ones, in
the comma, semicolon-with-decimal-comma or tab dialect) with its study.toml.
Both programs run each in a folder of its own; every file they write must
be the same, byte for byte, and so must the exit status.  The table's study
written back with --write-classic runs to the same files once more, and so
do the classic files written with --write-study as a table and a study
file, where the data set names all its 10 columns.  The
classic data set holds the time and the table's columns of numbers in the
table's order, or, when they are more than 9, the columns the analyses use
in the order of their first use, as a study from a table makes it.

Usage: study_roundtrip_test.py BIN_DIR [CASES] [SEED]
"""
import concurrent.futures
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile

BIN = sys.argv[1]
CASES = int(sys.argv[2]) if len(sys.argv) > 2 else 300
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 19

WORDS = ["LEAF", "STEM", "ROOT", "AREA", "HGT", "DW", "FW", "TILLER", "POD", "SEED"]


def f10(v):
    return "%10.5f" % v


def a(text, width):
    return (text + " " * width)[:width]


def toml_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def toml_number(v):
    return repr(float(v))


class Case:
    def __init__(self, rnd, index):
        self.index = index
        harvests = rnd.randint(3, 8)
        self.tdiv = rnd.choice([1.0, 7.0])
        step = 7 if self.tdiv == 7.0 else rnd.choice([1, 3, 7])
        # The measured columns the analyses use, in the order of first use;
        # names unique in their first 8 characters, some longer than 8.
        count = rnd.randint(2, 9)
        names = []
        while len(names) < count:
            n = rnd.choice(WORDS) + rnd.choice(["", "_", "X"]) + str(rnd.randint(1, 99))
            if rnd.random() < 0.3:
                n += "_g_per_plant"
            if n[:8] not in [m[:8] for m in names] and n[:8] != "DAYS":
                names.append(n)
        self.measured = names
        self.time = rnd.choice(["DAYS", "day", "Time_after_sowing"])
        self.plants = []
        for h in range(harvests):
            for _ in range(rnd.randint(1, 5)):
                t = h * step * (7 if self.tdiv == 7.0 else 1) / (7 if self.tdiv == 7.0 else 1)
                if self.tdiv == 7.0:
                    t = h * 7
                vals = [round(max(0.001, rnd.uniform(0.5, 1.5) * (1 + j) * 0.05 * 2 ** (h * rnd.uniform(0.6, 1.0))), 5)
                        for j in range(count)]
                self.plants.append((float(t), vals))
        rnd.shuffle(self.plants) if rnd.random() < 0.3 else None
        self.nharv = harvests
        self.title = "GENERATED STUDY %d" % index
        self.data_title = rnd.choice([None, "DATA SET OF STUDY %d, TWO PROGRAMS" % index])
        self.data_file = rnd.choice(["growth.csv", "plants_2024.csv", "trial.tsv"])
        self.dialect = "tab" if self.data_file.endswith(".tsv") else rnd.choice(["comma", "semicolon", "tab"])
        # The analyses: the first uses the first columns, so that together
        # they use every measured column in order.
        self.analyses = []
        used = 0
        while used < count or not self.analyses:
            ny, nz = rnd.randint(1, 3), rnd.randint(1, 3)
            cols = []
            for _ in range(ny + nz):
                if used < count and rnd.random() < 0.7:
                    cols.append(names[used])
                    used += 1
                else:
                    cols.append(rnd.choice(names[:max(used, 1)]))
            an = {"title": "ANALYSIS %d OF STUDY %d" % (len(self.analyses) + 1, index),
                  "y": cols[:ny], "z": cols[ny:],
                  "y_name": ("TOT" + str(rnd.randint(1, 999))) if ny > 1 and rnd.random() < 0.7 else None,
                  "z_name": ("ZS" + str(rnd.randint(1, 999))) if nz > 1 and rnd.random() < 0.7 else None,
                  "time_divisor": self.tdiv,
                  "y_scale": rnd.choice([1.0, 1.0, 1000.0, 0.5]),
                  "z_scale": rnd.choice([1.0, 0.0001, 10.0]),
                  "rate_scale": rnd.choice([1.0, 7.0, 100.0]),
                  "y_knots": self.knots(rnd, harvests, step),
                  "z_knots": self.knots(rnd, harvests, step),
                  "span": rnd.randint(2, 3),
                  "boundaries": sorted(rnd.sample(range(1, harvests), rnd.randint(0, min(2, harvests - 1))))}
            self.analyses.append(an)
            if len(self.analyses) >= 4:
                break
        # Whatever the loop left unused is taken by one last analysis.
        while used < count:
            cols = names[used:used + 2]
            used += len(cols)
            self.analyses.append({"title": "REST", "y": cols[:1], "z": cols[1:] or cols[:1], "y_name": None,
                                  "z_name": None, "time_divisor": self.tdiv, "y_scale": 1.0, "z_scale": 1.0,
                                  "rate_scale": 1.0, "y_knots": 0, "z_knots": 0, "span": 2, "boundaries": []})
        self.extra = rnd.sample(["plant", "block", "notes", "spare"], rnd.randint(0, 4))
        self.use_plant_key = "plant" in self.extra and rnd.random() < 0.7
        # Columns of numbers no analysis uses: a data set holds them too
        # while all fit its 9 columns beside the time.
        self.unused = ["count%d" % k for k in range(rnd.choice([0, 0, 1, 3, 9 - count, 9 - count]))]
        self.unused_values = [[round(rnd.uniform(0, 50), 2) for _ in self.plants] for _ in self.unused]
        self.columns = [self.time] + self.measured + self.extra + self.unused
        rnd.shuffle(self.columns)
        if len(self.measured) + len(self.unused) <= 9:
            self.data_set = [c for c in self.columns if c in self.measured or c in self.unused]
        else:
            self.data_set = list(self.measured)

    def knots(self, rnd, harvests, step):
        kind = rnd.random()
        if kind < 0.5 or harvests < 5:
            return 0
        if kind < 0.7:
            return rnd.randint(1, 2)
        # Set knots in the analysis' time (time / TDIV), inside the range.
        last = (harvests - 1) * (1 if self.tdiv == 7.0 else step)
        k = [round(rnd.uniform(0.25, 0.75) * last, 1)]
        if rnd.random() < 0.5:
            k.append("estimate")
        return k

    # The classic files.
    def value(self, i, column):
        if column in self.measured:
            return self.plants[i][1][self.measured.index(column)]
        return self.unused_values[self.unused.index(column)][i]

    def fort1(self):
        names = [self.time[:8]] + [n[:8] for n in self.data_set] + [""] * (9 - len(self.data_set))
        lines = [a(self.data_title or self.data_file, 60), str(len(self.plants)),
                 "".join(a(n, 8) + "  " for n in names)]
        for i, (t, vals) in enumerate(self.plants):
            row = [t] + [self.value(i, c) for c in self.data_set]
            lines.append("".join(f10(v) for v in row) + " " * (10 * (10 - len(row))))
        return "\n".join(lines) + "\n"

    def column(self, name):
        return 1 if name == self.time else self.data_set.index(name) + 2

    def fort2(self, program):
        out = [a(self.title, 60), str(len(self.analyses))]
        for an in self.analyses:
            out.append(a(an["title"], 60))
            out.append("%d %d" % (len(an["y"]), len(an["z"])))
            out.append(" ".join(str(self.column(c)) for c in an["y"] + an["z"]))
            if len(an["y"]) > 1:
                out.append(a(an["y_name"] or "Y", 8))
            if len(an["z"]) > 1:
                out.append(a(an["z_name"] or "Z", 8))
            for key in ("time_divisor", "y_scale", "z_scale", "rate_scale"):
                out.append("%12.4f" % an[key])
            if program == "TAVO30":
                ky, kz = an["y_knots"], an["z_knots"]
                out.append("%d %d" % (ky if isinstance(ky, int) else len(ky), kz if isinstance(kz, int) else len(kz)))
                for k in (ky, kz):
                    for v in ([0] * k if isinstance(k, int) else k):
                        out.append("0" if v == "estimate" else repr(v))
            else:
                out.append(" ".join(str(v) for v in [an["span"], len(an["boundaries"])] + an["boundaries"]))
        return "\n".join(out) + "\n"

    # The table and its study file.
    def table(self, rnd):
        cols = self.columns
        sep = {"comma": ",", "semicolon": ";", "tab": "\t"}[self.dialect]

        def number(v):
            s = "%.5f" % v
            if rnd.random() < 0.4:
                s = s.rstrip("0").rstrip(".") or "0"
            return s.replace(".", ",") if self.dialect == "semicolon" else s

        def cell(c, i, t, vals):
            if c == self.time:
                return number(t)
            if c in self.measured or c in self.unused:
                return number(self.value(i, c))
            if c == "plant":
                return "P%02d" % (i + 1)
            if c == "block":
                return rnd.choice(["A", "B", "north"])
            if c == "notes":
                return rnd.choice(['"wilted, re-watered"', "ok", '"said ""late"""', ""])
            return "x" if i == 0 else rnd.choice(["x", "12", ""])

        lines = [sep.join(cols)]
        for i, (t, vals) in enumerate(self.plants):
            lines.append(sep.join(cell(c, i, t, vals) for c in cols))
        end = rnd.choice(["\n", "\r\n"])
        text = end.join(lines) + end
        return ("\ufeff" if rnd.random() < 0.2 else "") + text

    def study_toml(self):
        out = ["title = " + toml_string(self.title), "data = " + toml_string(self.data_file),
               "time = " + toml_string(self.time)]
        if self.data_title:
            out.append("data_title = " + toml_string(self.data_title))
        if self.use_plant_key:
            out.append('plant = "plant"')
        for an in self.analyses:
            out += ["", "[[analysis]]", "title = " + toml_string(an["title"]),
                    "y = [" + ", ".join(toml_string(c) for c in an["y"]) + "]",
                    "z = " + (toml_string(an["z"][0]) if len(an["z"]) == 1 else
                              "[" + ", ".join(toml_string(c) for c in an["z"]) + "]")]
            for key in ("y_name", "z_name"):
                if an[key]:
                    out.append("%s = %s" % (key, toml_string(an[key])))
            for key in ("time_divisor", "y_scale", "z_scale", "rate_scale"):
                out.append("%s = %s" % (key, toml_number(an[key])))
            for key in ("y_knots", "z_knots"):
                k = an[key]
                out.append("%s = %s" % (key, k if isinstance(k, int) else
                                        "[" + ", ".join('"estimate"' if v == "estimate" else repr(v) for v in k) + "]"))
            out.append("span = %d" % an["span"])
            out.append("boundaries = [" + ", ".join(str(b) for b in an["boundaries"]) + "]")
        return "\n".join(out) + "\n"


def run(program, folder, args=()):
    p = subprocess.run([os.path.join(BIN, program)] + list(args), cwd=folder, capture_output=True)
    return p.returncode, p.stderr.decode("utf-8", "replace")


INPUTS = {"fort1", "fort2", "study.toml", "growth.csv", "plants_2024.csv", "trial.tsv", "written", "study", "data.csv"}


def outputs(folder):
    return sorted(f for f in os.listdir(folder) if f not in INPUTS)


def same_run(program, expected, folder, status, what):
    """The run in `folder` against the files and status of `expected`."""
    got, err = run(program, folder)
    if got != status:
        return ["%s %s: status %d, not %d\n%s" % (program, what, got, status, err)]
    if outputs(folder) != outputs(expected):
        return ["%s %s: files %s, not %s" % (program, what, outputs(folder), outputs(expected))]
    return ["%s %s: %s differs (%s)" % (program, what, f, folder) for f in outputs(expected)
            if not filecmp.cmp(os.path.join(expected, f), os.path.join(folder, f), shallow=False)]


def converted(program, folder, option, into, expected, status):
    """The files `option` writes from `folder` into `into`, run there."""
    done, err = run(program, folder, [option, into])
    if done != 0:
        return ["%s %s: status %d\n%s" % (program, option, done, err)]
    return same_run(program, expected, os.path.join(folder, into), status, "after " + option)


def check_case(index, root):
    rnd = random.Random(SEED * 100003 + index)
    case = Case(rnd, index)
    problems, statuses = [], []
    full = 0
    for program in ("TAVO30", "RGR"):
        classic = os.path.join(root, "%d-%s-classic" % (index, program))
        table = os.path.join(root, "%d-%s-table" % (index, program))
        os.makedirs(classic)
        os.makedirs(table)
        with open(os.path.join(classic, "fort1"), "w", newline="") as f:
            f.write(case.fort1())
        with open(os.path.join(classic, "fort2"), "w", newline="") as f:
            f.write(case.fort2(program))
        with open(os.path.join(table, case.data_file), "w", newline="", encoding="utf-8") as f:
            f.write(case.table(rnd))
        with open(os.path.join(table, "study.toml"), "w") as f:
            f.write(case.study_toml())
        sc, ec = run(program, classic)
        statuses.append(sc)
        problems += same_run(program, classic, table, sc, "from the table")
        # The classic files written as a table and a study file run to the
        # same files, when the data set names every column (a table has no
        # column without a name: --write-study names the blank ones).
        if len(case.data_set) == 9:
            full += 1
            problems += converted(program, classic, "--write-study", "study", classic, sc)
        # The table's study written back as classic files runs to the same
        # files again.
        problems += converted(program, table, "--write-classic", "written", classic, sc)
        if not problems:
            shutil.rmtree(classic)
            shutil.rmtree(table)
    return index, problems, case.dialect, statuses + ["written study"] * full


def main():
    root = tempfile.mkdtemp(prefix="study-roundtrip-")
    failures = 0
    dialects, statuses = {}, {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        for index, problems, dialect, status in pool.map(lambda i: check_case(i, root), range(CASES)):
            dialects[dialect] = dialects.get(dialect, 0) + 1
            for s in status:
                statuses[s] = statuses.get(s, 0) + 1
            for p in problems:
                failures += 1
                if failures <= 10:
                    print("FAIL case %d: %s" % (index, p))
    print("%d studies (%s), runs by exit status %s, %d failures" %
          (CASES, ", ".join("%s %d" % kv for kv in sorted(dialects.items())), statuses, failures))
    # The studies are made to run: a generator whose studies all failed
    # alike would prove nothing.
    if statuses.get(0, 0) < 0.9 * 2 * CASES or statuses.get("written study", 0) < 0.2 * 2 * CASES:
        print("FAIL: too few runs ended normally, or too few studies went through --write-study")
        failures += 1
    if failures == 0:
        shutil.rmtree(root)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
