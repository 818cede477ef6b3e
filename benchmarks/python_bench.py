#!/usr/bin/env python3
"""What a study costs from Python: in-process with the tavo package, the CLI
started as a process, and a NumPy/SciPy script doing a part of the work.

    benchmarks/python_bench.py [RUNS]        (default 300 runs of each)

The study is the sunflower example's TAVO30 study (examples/sunflower: 40
plants in 8 harvests, three analyses of ln Y, ln Z and Y/Z, by stepwise
polynomials and by splines with set and estimated knots), given as its
table and study file.  Measured, each as the median of RUNS runs:

  tavo in-process     tavo.tavo30(df, ...) on the table as a DataFrame: the
                      whole study, all four tables (results, fits, terms,
                      curves) made, without and with their DataFrames built,
                      and with the reports' texts too;
  tavo30 as a process the program run on the same table and study file, in
                      a folder of its own, writing its reports and tables,
                      started by subprocess as a script would start it;
  scipy script        a part of the work: for each analysis a least-squares
                      cubic B-spline (make_lsq_spline's fit, on the spline's
                      design matrix, as SciPy 1.10 refuses repeated times) of
                      ln Y and of ln Z on evenly spaced knots, with the
                      standard errors of the fitted values and of the
                      slopes (the relative growth rate) on a grid of 200
                      times; no knot migration, no stepwise choice, no F
                      tests, no derived quantity, no ratio, no reports.

Each figure is given as the median and as the fastest run; then the
process and the script against the call alone and against the call with
its DataFrames.

Needs the tavo package (pip install --no-build-isolation ./python, or the
build's python folder on PYTHONPATH), the built programs (BIN_DIR, default
build/bin), and SciPy for the last figure (Debian's python3-scipy; the
figure is left out without it).
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tomllib
import warnings

import numpy as np
import pandas as pd

import tavo

ROOT = pathlib.Path(__file__).resolve().parents[1]
BIN = pathlib.Path(os.environ.get("BIN_DIR", ROOT / "build" / "bin"))
EXAMPLE = ROOT / "examples" / "sunflower"


def timed_ms(fn, runs):
    """The median and the fastest of `runs` runs, in ms: on a shared
    machine the fastest is the steadier figure of what the work costs."""
    fn()  # once before, for the caches
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1e3, min(times) * 1e3


def study():
    keys = tomllib.loads((EXAMPLE / "tavo30" / "study.toml").read_text())
    keys.pop("data")
    return keys


def scipy_script(df, analyses):
    """The fraction of the work: B-spline fits of ln Y and ln Z with the
    standard errors of the fitted values and slopes."""
    from scipy.interpolate import BSpline
    from scipy import stats

    x = df["DAYS"].to_numpy(dtype=float)
    order = np.argsort(x, kind="stable")
    x = x[order]
    grid = np.linspace(x[0], x[-1], 200)
    out = []
    for a in analyses:
        for cols, scale in ((a["y"], a.get("y_scale", 1.0)), (a["z"], a.get("z_scale", 1.0))):
            cols = [cols] if isinstance(cols, str) else cols
            y = np.log(scale * df[cols].sum(axis=1).to_numpy(dtype=float))[order]
            inner = np.linspace(x[0], x[-1], 5)[1:-1]  # three evenly spaced interior knots
            t = np.r_[[x[0]] * 4, inner, [x[-1]] * 4]
            B = BSpline.design_matrix(x, t, 3).toarray()
            # make_lsq_spline's least squares, on its design matrix: SciPy
            # 1.10's make_lsq_spline refuses the repeated times of a harvest.
            spline = BSpline(t, np.linalg.lstsq(B, y, rcond=None)[0], 3)
            resid = y - spline(x)
            dof = len(x) - B.shape[1]
            s2 = resid @ resid / dof
            cov = s2 * np.linalg.inv(B.T @ B)
            G = BSpline.design_matrix(grid, t, 3).toarray()
            dG = np.column_stack([BSpline(t, np.eye(B.shape[1])[j], 3).derivative()(grid) for j in range(B.shape[1])])
            q = stats.t.ppf(0.975, dof)
            fit, slope = G @ spline.c, dG @ spline.c
            se_fit = np.sqrt(np.einsum("ij,jk,ik->i", G, cov, G))
            se_slope = np.sqrt(np.einsum("ij,jk,ik->i", dG, cov, dG))
            out.append((fit, fit - q * se_fit, fit + q * se_fit, slope, slope - q * se_slope, slope + q * se_slope))
    return out


def main(argv):
    runs = int(argv[1]) if len(argv) > 1 else 300
    df = pd.read_csv(EXAMPLE / "data.csv", float_precision="round_trip")
    keys = study()
    warnings.simplefilter("ignore", tavo.StudyWarning)
    rows = []

    rows.append(("tavo in-process, tables", timed_ms(lambda: tavo.tavo30(df, reports=False, **keys), runs)))
    rows.append(("tavo in-process, tables as DataFrames",
                 timed_ms(lambda: tavo.tavo30(df, reports=False, **keys).tables, runs)))
    rows.append(("tavo in-process, DataFrames and reports",
                 timed_ms(lambda: tavo.tavo30(df, **keys).tables, runs)))

    with tempfile.TemporaryDirectory() as d:
        folder = pathlib.Path(d)
        shutil.copy(EXAMPLE / "data.csv", folder / "data.csv")
        (folder / "study.toml").write_text(
            (EXAMPLE / "tavo30" / "study.toml").read_text().replace('data = "../data.csv"', 'data = "data.csv"'))
        command = [str(BIN / "TAVO30"), "--problem", "study.toml", "--csv", "tables"]
        rows.append(("tavo30 as a process (study file, tables)", timed_ms(
            lambda: subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   check=True), min(runs, 200))))

    try:
        import scipy  # noqa: F401
    except ImportError:
        print("scipy is not installed (Debian: python3-scipy): its script is not timed", file=sys.stderr)
    else:
        rows.append(("scipy script (a fraction of the work)",
                     timed_ms(lambda: scipy_script(df, keys["analysis"]), runs)))

    width = max(len(r[0]) for r in rows)
    print(f"sunflower study, TAVO30 ({runs} runs): median, fastest")
    for name, (median, fastest) in rows:
        print(f"  {name:<{width}}  {median:8.3f} ms  {fastest:8.3f} ms")
    print("against the first two (the call, and the call with its DataFrames), by medians and by the fastest:")
    for name, (median, fastest) in rows[2:]:
        print(f"  {name:<{width}}  {median / rows[0][1][0]:5.1f} x {fastest / rows[0][1][1]:5.1f} x"
              f"   {median / rows[1][1][0]:5.1f} x {fastest / rows[1][1][1]:5.1f} x")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
