"""Plant growth analysis: TAVO30's curve fits and RGR's joinery rates, from a
data frame to data frames, in one call.

    import tavo
    fit = tavo.tavo30(df, time="day", y=["leaf_dw", "stem_dw"], z="leaf_area",
                      z_scale=1e-4, y_knots=3, by="cultivar")
    fit.results, fit.fits, fit.terms, fit.curves    # pandas DataFrames
    fit.reports["SUMMARY"]                          # the reports' texts
    fit.plot()                                      # matplotlib figures

The keyword arguments are the keys of a study file (see docs/guide.md); an
analysis' keys may be given at the top for a study of one analysis, or as
`analysis=[{...}, ...]` for several.  The tables are those the programs
write with --csv, column for column and value for value: every number is
the double that the CSV file's text reads back as.  An input error raises
StudyError (a ValueError) with the program's message; warnings are given
through Python's warnings module as StudyWarning.  The analyses run without
the GIL, so that studies may run on several threads at once.
"""
import csv
import difflib
import io
import os
import sys
import warnings as _warnings

import numpy as np
import pandas as pd

from . import _core

__all__ = ["tavo30", "rgr", "run", "classic", "Result", "StudyError", "StudyWarning"]


class StudyError(ValueError):
    """An error in the study's input: the message is the program's report.
    `status` is 1 for an input error, 3 for warnings under strict=True;
    `warnings` are the warnings given before it."""

    def __init__(self, message, status=1, warnings=()):
        super().__init__(message)
        self.status = status
        self.warnings = list(warnings)


class StudyWarning(UserWarning):
    """A warning of the programs: the input says something its writer may not
    have meant, or an analysis could not be fitted."""


_core.set_study_error(StudyError)

# The study file's keys, as the package takes them.
STUDY_KEYS = ("title", "data_title", "time", "plant", "by", "missing", "time_origin", "units", "stepwise",
              "analysis")
ANALYSIS_KEYS = ("title", "y", "z", "y_name", "z_name", "y_scale", "z_scale", "time_divisor", "rate_scale",
                 "y_knots", "z_knots", "span", "boundaries")
OPTIONS = ("reports", "strict")

_TABLES = {"TAVO30": ("results", "fits", "terms", "curves"), "RGR": ("results", "fits")}


def _text(data):
    """Report bytes as text that encodes back to the same bytes."""
    return data.decode("utf-8", "surrogateescape")


def _texts(levels, level, missing):
    """A text column as an object array: str, NaN for NA or an empty text."""
    lv = np.array([np.nan if t == "" else t for t in levels] + [np.nan], dtype=object)
    codes = level.astype(np.intp)
    codes[missing.astype(bool)] = len(levels)
    return lv[codes]


# The pandas type of each kind of column: the same for every study, whatever
# its values (read_csv would read a number column of whole numbers as int64,
# and a count column with an NA as float64).
DTYPES = {"number": np.dtype(np.float64), "count": pd.Int64Dtype(), "flag": pd.BooleanDtype(),
          "text": np.dtype(object)}


def _frame(rows, columns):
    """A DataFrame of a table's columns: numbers float64 (NaN for NA), counts
    Int64 and flags boolean (pd.NA for NA), texts object (str, NaN for NA or
    an empty text), as pandas.read_csv reads the CSV file with these types."""
    names, arrays = [], []
    for name, kind, values in columns:
        names.append(name)
        if kind == "text":
            arrays.append(_texts(*values))
            continue
        na = np.isnan(values)
        if kind == "count":
            arrays.append(pd.arrays.IntegerArray(np.where(na, 0, values).astype(np.int64), na))
        elif kind == "flag":
            arrays.append(pd.arrays.BooleanArray(np.where(na, 0, values).astype(bool), na))
        else:
            arrays.append(values)
    return _from_arrays(names, arrays, rows)


def _from_arrays(names, arrays, rows):
    """The frame of finished columns, each already of its final type and
    length.  pandas' own constructor from columns skips the checks and
    conversions that the public one makes of every column (most of the cost
    of a table of few rows); where a pandas lacks it, the public one."""
    make = getattr(pd.DataFrame, "_from_arrays", None)
    if make is not None:
        try:
            return make(arrays, columns=pd.Index(names, dtype=object), index=pd.RangeIndex(rows),
                        verify_integrity=False)
        except TypeError:
            pass
    return pd.DataFrame(dict(zip(names, arrays)), copy=False)


def _csv_text(rows, columns):
    """The table as its CSV file holds it, for the plotting code (which reads
    the files): every value in the form it reads back as the same one."""
    cells = []
    for _, kind, values in columns:
        if kind == "text":
            levels, level, missing = values
            cells.append(["NA" if m else levels[k] for k, m in zip(level, missing)])
        elif kind == "flag":
            cells.append(["NA" if np.isnan(v) else "TRUE" if v else "FALSE" for v in values])
        elif kind == "count":
            cells.append(["NA" if np.isnan(v) else str(int(v)) for v in values])
        else:
            cells.append(["NA" if np.isnan(v) else "Inf" if v == np.inf else "-Inf" if v == -np.inf else repr(float(v))
                          for v in values])
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow([name for name, _, _ in columns])
    w.writerows(zip(*cells))
    return out.getvalue()


class Result:
    """What a run gave: the tidy tables as DataFrames (made when first asked
    for), the reports' texts by file name ("SUMMARY", "OUT", the plot files),
    and the warnings."""

    def __init__(self, raw):
        self.program = raw["program"]
        self.reports = {name: _text(b) for name, b in raw["reports"].items()}
        self.warnings = list(raw["warnings"])
        self.diagnostics = raw["diagnostics"]
        self._columns = raw["tables"]
        self._frames = {}

    def table(self, name):
        """The table `name` ("results", "fits", "terms", "curves") as a DataFrame."""
        if name not in self._frames:
            if name not in self._columns:
                raise KeyError(f"{self.program} has no table {name!r}: it has {', '.join(self._columns)}")
            self._frames[name] = _frame(*self._columns[name])
        return self._frames[name]

    @property
    def tables(self):
        """Every table, by name."""
        return {name: self.table(name) for name in self._columns}

    @property
    def results(self):
        return self.table("results")

    @property
    def fits(self):
        return self.table("fits")

    @property
    def terms(self):
        return self.table("terms")

    @property
    def curves(self):
        return self.table("curves")

    def csv(self, name):
        """The table `name` as CSV text, as the programs' --csv writes it
        (each number in a form that reads back as the same value)."""
        return _csv_text(*self._columns[name])

    def plot(self, folder=None, formats=("png",)):
        """Draws the pictures that scripts/plot.sh draws from the same tables
        (the fits with their bands, the growth rates, the derived quantity;
        RGR's means, rates and estimates) with matplotlib.  Returns a dict of
        the figures by picture name; with `folder`, each is saved there too,
        as <name>.png (and each of `formats`)."""
        from . import _plot

        return _plot.draw(self.program, {name: self.csv(name) for name in self._columns}, folder, formats)

    def __repr__(self):
        sizes = ", ".join(f"{n}: {self._columns[n][0]} rows" for n in self._columns)
        return f"<tavo {self.program} result: {sizes}; {len(self.warnings)} warnings>"


def _warn(lines):
    """Each warning line, as given where the user's code called the package."""
    here = os.path.dirname(os.path.abspath(__file__))
    level, frame = 1, sys._getframe(0)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        level, frame = level + 1, frame.f_back
    for line in lines:
        _warnings.warn(line, StudyWarning, stacklevel=level)


def _finish(raw):
    result = Result(raw)
    _warn(result.warnings)
    return result


def _nearest(key, known):
    near = difflib.get_close_matches(key, known, n=1)
    return f" (did you mean {near[0]!r}?)" if near else ""


def _as_list(name, value, what=str):
    if isinstance(value, what):
        return [value]
    if isinstance(value, (list, tuple)) and all(isinstance(v, what) for v in value):
        return list(value)
    raise TypeError(f"{name} must be a {what.__name__} or a list of them, not {value!r}")


def _check_number(name, value):
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name} must be a number, not {value!r}")
    return float(value)


_KNOTS = ("give a count of 0 to 5 estimated knots, or a list of up to 5 knots, each a time or \"estimate\"; "
          "0 fits the stepwise polynomial")


def _check_knots(name, value):
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a count of knots or a list of times and \"estimate\", not {value!r}")
    if isinstance(value, (int, np.integer)):
        if value < 0:
            raise StudyError(f"key {name}: found {value}; {_KNOTS}")
        return int(value)
    if isinstance(value, (list, tuple)):
        out = []
        for i, k in enumerate(value):
            if isinstance(k, str):
                if k != "estimate":
                    raise TypeError(f"{name}: a knot is a time or \"estimate\", not {k!r}")
                out.append(k)
            else:
                t = _check_number(name, k)
                if not np.isfinite(t):
                    raise StudyError(f"key {name}: item {i + 1} is {t!r}; each knot is a time (a number) or "
                                     f"\"estimate\"")
                out.append(t)
        return out
    raise TypeError(f"{name} must be a count of knots or a list of times and \"estimate\", not {value!r}")


def _analysis(a, where):
    out = {}
    for key, value in a.items():
        if key not in ANALYSIS_KEYS:
            raise TypeError(f"unknown key {key!r} of {where}{_nearest(key, ANALYSIS_KEYS)}")
        if key in ("y", "z"):
            out[key] = _as_list(key, value)
        elif key in ("title", "y_name", "z_name"):
            if not isinstance(value, str):
                raise TypeError(f"{key} must be a str, not {value!r}")
            out[key] = value
        elif key in ("y_scale", "z_scale", "time_divisor", "rate_scale"):
            out[key] = _check_number(key, value)
        elif key in ("y_knots", "z_knots"):
            out[key] = _check_knots(key, value)
        elif key == "span":
            if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
                raise TypeError(f"span must be a whole number, not {value!r}")
            out[key] = int(value)
        elif key == "boundaries":
            out[key] = [int(b) for b in _as_list(key, value, (int, np.integer))]
    return out


def _spec(keys):
    """The study's description from the keyword arguments, checked for the
    names and types of the keys: the rest (columns, counts, ranges) is
    checked by the library, as for a study file."""
    spec, analysis = {}, {}
    for key, value in keys.items():
        if key in ANALYSIS_KEYS and key != "title":
            analysis[key] = value
        elif key in STUDY_KEYS:
            spec[key] = value
        else:
            raise TypeError(f"unknown argument {key!r}{_nearest(key, STUDY_KEYS + ANALYSIS_KEYS + OPTIONS)}")
    for key in ("title", "data_title", "time", "plant", "time_origin", "stepwise"):
        if key in spec and spec[key] is not None and not isinstance(spec[key], str):
            raise TypeError(f"{key} must be a str, not {spec[key]!r}")
    if spec.get("stepwise", "classic") not in ("classic", "sound"):
        raise StudyError(f"key stepwise: found {spec['stepwise']!r}; give \"classic\" or \"sound\"")
    if "time" not in spec:
        raise TypeError("the time column is missing: give time=\"<column>\"")
    if "by" in spec:
        spec["by"] = _as_list("by", spec["by"])
    if "missing" in spec:
        spec["missing"] = _as_list("missing", spec["missing"])
    if "units" in spec:
        if not isinstance(spec["units"], dict):
            raise TypeError(f"units must be a dict of column to unit, not {spec['units']!r}")
        spec["units"] = {str(k): str(v) for k, v in spec["units"].items()}
    if "analysis" in spec:
        if analysis:
            raise TypeError(f"give {next(iter(analysis))!r} inside analysis=[...], or give no analysis=")
        given = spec["analysis"]
        if isinstance(given, dict):
            given = [given]
        spec["analysis"] = [_analysis(a, f"analysis {i + 1}") for i, a in enumerate(given)]
    else:
        spec["analysis"] = [_analysis(analysis, "the analysis")]
    return spec


def _columns(df):
    """The data frame's columns as the library takes them: numbers as
    float64 (NaN a missing value), everything else as text (None missing)."""
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"the data must be a pandas DataFrame, not {type(df).__name__}")
    columns = []
    for name, s in df.items():
        if isinstance(s.dtype, np.dtype) and s.dtype.kind in "biuf":
            # A NumPy column holds no NA but NaN, which stays NaN: no search
            # for missing values is needed (the most common case, and the
            # one pandas makes costly).
            values = s.to_numpy(dtype=np.float64)
        elif pd.api.types.is_bool_dtype(s.dtype) or pd.api.types.is_numeric_dtype(s.dtype):
            values = s.to_numpy(dtype=np.float64, na_value=np.nan)
        elif pd.api.types.is_datetime64_any_dtype(s.dtype):
            values = [None if pd.isna(v) else v.isoformat() for v in s]
        else:
            values = [None if (v is None or (isinstance(v, float) and np.isnan(v)) or v is pd.NA) else str(v)
                      for v in s]
        columns.append((str(name), values))
    return columns


def _run_frame(program, df, reports, strict, keys):
    spec = _spec(keys)
    raw = _core.run_columns(program, _columns(df), len(df), spec, reports=reports, strict=strict,
                            sound_stepwise=spec.get("stepwise") == "sound")
    return _finish(raw)


def tavo30(df, *, reports=True, strict=False, **keys):
    """Runs TAVO30 on a data frame: stepwise polynomials or cubic splines
    fitted to ln Y, ln Z and Y/Z over time, with growth rates and
    (1/Z)(dY/dX).  The keyword arguments are the study file's keys."""
    return _run_frame("TAVO30", df, reports, strict, keys)


def rgr(df, *, reports=True, strict=False, **keys):
    """Runs RGR on a data frame: harvest means, joinery growth rates and
    ratio estimates.  The keyword arguments are the study file's keys."""
    return _run_frame("RGR", df, reports, strict, keys)


def run(path, program="tavo30", *, reports=True, strict=False, sound_stepwise=False):
    """Runs a study file (study.toml) with `program`, "tavo30" or "rgr"."""
    raw = _core.run_study_file(os.fspath(path), _program(program), reports=reports, strict=strict,
                               sound_stepwise=sound_stepwise)
    return _finish(raw)


def _program(program):
    p = str(program).upper()
    if p not in _TABLES:
        raise ValueError(f"the program is \"tavo30\" or \"rgr\", not {program!r}")
    return p


def _read_input(value):
    """A file's bytes, as the program reads them."""
    if isinstance(value, bytes):
        return value
    with open(value, "rb") as f:
        return f.read()


def classic(program, data_set, problem, *, reports=True, strict=False, sound_stepwise=False):
    """Runs a study in the programs' classic form: `data_set` and `problem`
    are the paths of the files fort1 and fort2 (or their contents, as bytes)."""
    raw = _core.run_classic(_program(program), _read_input(data_set), _read_input(problem), reports=reports,
                            strict=strict, sound_stepwise=sound_stepwise)
    return _finish(raw)
