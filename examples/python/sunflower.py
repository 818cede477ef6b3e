#!/usr/bin/env python3
"""The sunflower study from Python: the table as a pandas DataFrame, the
study by keyword arguments (the keys of examples/sunflower/tavo30/study.toml),
the tables back as DataFrames, and the pictures drawn with matplotlib.

    python3 examples/python/sunflower.py [OUTPUT_FOLDER]   (default out/examples/python)

scripts/run-examples.sh runs it with the package the build made.
"""
import pathlib
import sys
import warnings

import pandas as pd

import tavo

here = pathlib.Path(__file__).resolve().parent
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "out/examples/python")
out.mkdir(parents=True, exist_ok=True)

# float_precision="round_trip": every number the double its digits stand for,
# as the programs read a table.
df = pd.read_csv(here.parent / "sunflower" / "data.csv", float_precision="round_trip")

with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always", tavo.StudyWarning)
    fit = tavo.tavo30(
        df, title="SUNFLOWER GROWTH FROM PYTHON", time="DAYS",
        analysis=[dict(title="TOTAL DRY WEIGHT AND LEAF AREA, STEPWISE", y="TOTALWT", z="LEAFAREA"),
                  dict(title="LEAF WEIGHT AND LEAF AREA, SPLINES", y="LEAFWT", z="LEAFAREA",
                       y_knots=2, z_knots=3)])
for w in caught:
    print("warning:", w.message)

print(fit)
rgr = fit.results.query("role == 'Y' and quantity == 'rgr'")
print(rgr[["subproblem", "variable", "analysis", "time", "estimate", "lower95", "upper95"]].head(8).to_string(index=False))
print(fit.fits[["subproblem", "role", "variable", "analysis", "fitted", "degree", "knots", "rss"]].to_string(index=False))
(out / "SUMMARY").write_text(fit.reports["SUMMARY"], encoding="utf-8", errors="surrogateescape")

figures = fit.plot(out)
print(f"{len(figures)} pictures in {out}: {', '.join(figures)}")

# RGR on the same table: harvest means and joinery rates of shoot over root.
joinery = tavo.rgr(df, time="DAYS", y=["LEAFWT", "STEMWT"], y_name="SHOOTWT", z="ROOTWT", span=3, boundaries=[4])
print(joinery.results.query("analysis == 'joinery' and role == 'Y'")[["harvest", "time", "estimate", "se"]]
      .to_string(index=False))
