"""The package's own behaviour: its arguments and their errors, missing
values, groups, warnings, threads, memory over many calls, and the pictures."""
import gc
import resource
import threading
import warnings

import numpy as np
import pandas as pd
import pytest

import tavo
from conftest import ROOT, run_cli

SUNFLOWER = ROOT / "examples" / "sunflower" / "data.csv"
COLUMNS = "DAYS, LEAFWT, STEMWT, ROOTWT, LEAFAREA, HEIGHT, TOTALWT, NLEAVES, PLANTNO, BLOCK"


@pytest.fixture(scope="module")
def df():
    return pd.read_csv(SUNFLOWER, float_precision="round_trip")


def fit(df, **keys):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tavo.StudyWarning)
        return tavo.tavo30(df, **keys)


BAD_ARGUMENTS = [
    # (keyword arguments, the error, its message)
    (dict(time="DAY", y="TOTALWT", z="LEAFAREA"), tavo.StudyError,
     f'TAVO30: key time: no column "DAY" in the table; its columns are: {COLUMNS}'),
    (dict(time="DAYS", y=["TOTALWT", "NOPE"], z="LEAFAREA"), tavo.StudyError,
     f'TAVO30: key y of [[analysis]] 1: no column "NOPE" in the table; its columns are: {COLUMNS}'),
    (dict(y="TOTALWT", z="LEAFAREA"), TypeError, 'the time column is missing: give time="<column>"'),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", yknots=3), TypeError,
     "unknown argument 'yknots' (did you mean 'y_knots'?)"),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots="three"), TypeError,
     'y_knots must be a count of knots or a list of times and "estimate", not \'three\''),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", z_scale="1e-4"), TypeError, "z_scale must be a number, not '1e-4'"),
    (dict(time="DAYS", y=3, z="LEAFAREA"), TypeError, "y must be a str or a list of them, not 3"),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots=-1), tavo.StudyError,
     'key y_knots: found -1; give a count of 0 to 5 estimated knots, or a list of up to 5 knots, each a time or '
     '"estimate"; 0 fits the stepwise polynomial'),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots=7), tavo.StudyError,
     "TAVO30: key y_knots of [[analysis]] 1: 7 knots, a spline takes at most 5"),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", z_knots=[20.0, float("nan")]), tavo.StudyError,
     'key z_knots: item 2 is nan; each knot is a time (a number) or "estimate"'),
    (dict(time="DAYS", y=["LEAFWT", "STEMWT", "ROOTWT", "HEIGHT"], z="LEAFAREA"), tavo.StudyError,
     "TAVO30: key y of [[analysis]] 1: 4 columns, a sum takes 1 to 3"),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", stepwise="fancy"), tavo.StudyError,
     'key stepwise: found \'fancy\'; give "classic" or "sound"'),
    (dict(time="DAYS", y="TOTALWT", z="LEAFAREA", analysis=[dict(y="TOTALWT", z="LEAFAREA")]), TypeError,
     "give 'y' inside analysis=[...], or give no analysis="),
    (dict(time="DAYS", analysis=[dict(y="TOTALWT", z="LEAFAREA", spam=1)]), TypeError,
     "unknown key 'spam' of analysis 1 (did you mean 'span'?)"),
]


@pytest.mark.parametrize("keys,error,message", BAD_ARGUMENTS)
def test_bad_arguments_give_their_errors(df, keys, error, message):
    with pytest.raises(error) as e:
        tavo.tavo30(df, **keys)
    assert str(e.value) == message


def test_a_study_error_is_a_value_error_with_the_programs_message(df):
    text = df.astype({"LEAFAREA": str})
    text.loc[2, "LEAFAREA"] = "abc"
    with pytest.raises(ValueError) as e:
        tavo.tavo30(text, time="DAYS", y="TOTALWT", z="LEAFAREA")
    assert isinstance(e.value, tavo.StudyError) and e.value.status == 1
    assert str(e.value) == ('TAVO30: the table, row 3, column LEAFAREA: found "abc", which is not a number or a '
                            'missing value ("", "NA"): write it as a number, or list it in the study file\'s missing')
    with pytest.raises(TypeError, match="the data must be a pandas DataFrame, not dict"):
        tavo.tavo30({"DAYS": [1]}, time="DAYS", y="TOTALWT", z="LEAFAREA")
    with pytest.raises(tavo.StudyError) as e:
        tavo.classic("tavo30", b"not a data set\n", b"")
    assert str(e.value) == "TAVO30: data set fort1, end of file after record 1 while reading NPLANT, the number of plants"


def test_a_missing_time_leaves_the_plant_out_with_a_warning(df):
    """As the same table without the plant: the reports and the tables but
    the warnings' lines, and the rows' plant numbers."""
    holed = df.copy()
    holed.loc[3, "DAYS"] = np.nan
    keys = dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots=2)
    with pytest.warns(tavo.StudyWarning) as caught:
        left_out = tavo.tavo30(holed, **keys)
    assert str(caught[0].message) == ("TAVO30: warning: the table: 1 plant with no time (DAYS) is left out of "
                                      "every analysis: line 4 (row 4)")
    without = fit(df.drop(index=3).reset_index(drop=True), **keys)
    assert left_out.reports == without.reports
    pd.testing.assert_frame_equal(left_out.fits, without.fits, check_exact=True)
    pd.testing.assert_frame_equal(left_out.curves, without.curves, check_exact=True)


def test_the_strict_option_makes_warnings_an_error(df):
    with pytest.raises(tavo.StudyError) as e:
        tavo.tavo30(df.assign(TOTALWT=0.0), time="DAYS", y="TOTALWT", z="LEAFAREA", strict=True)
    assert e.value.status == 3
    assert str(e.value).endswith("which --strict makes an error")
    assert e.value.warnings


def test_groups_lead_every_row_and_run_as_studies_of_their_own(df):
    both = fit(df, time="DAYS", y="TOTALWT", z="LEAFAREA", by="BLOCK")
    assert list(both.results.columns[:1]) == ["BLOCK"]
    assert sorted(both.results["BLOCK"].unique()) == ["1", "2", "3"]
    alone = fit(df[df["BLOCK"] == 2].reset_index(drop=True), time="DAYS", y="TOTALWT", z="LEAFAREA")
    assert both.reports["BLOCK=2/SUMMARY"] == alone.reports["SUMMARY"]
    mine = both.fits[both.fits["BLOCK"] == "2"].drop(columns="BLOCK").reset_index(drop=True)
    pd.testing.assert_frame_equal(mine.drop(columns=["data_set"]), alone.fits.drop(columns=["data_set"]),
                                  check_exact=True)


def test_a_groups_warnings_and_error_name_the_group(df):
    """As the program's lines do when it runs the groups: a plant missing a
    value in group 2 warns as BLOCK=2, and under strict=True group 2 fails
    as itself."""
    holed = df.copy()
    holed.loc[holed.index[holed["BLOCK"] == 2][0], "TOTALWT"] = np.nan
    keys = dict(time="DAYS", y="TOTALWT", z="LEAFAREA", by="BLOCK")
    with pytest.warns(tavo.StudyWarning) as caught:
        tavo.tavo30(holed, **keys)
    assert [str(w.message).split(": ")[:3] for w in caught] == [["BLOCK=2", "TAVO30", "warning"]]
    with pytest.raises(tavo.StudyError) as e:
        tavo.tavo30(holed, strict=True, **keys)
    assert e.value.status == 3
    assert [w.split(": ")[0] for w in e.value.warnings] == ["BLOCK=2"]
    assert all(line.startswith("BLOCK=2: TAVO30: ") for line in str(e.value).splitlines()), str(e.value)


def test_tables_only_when_the_reports_are_not_asked_for(df):
    keys = dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots=3)
    with_reports, without = fit(df, **keys), fit(df, reports=False, **keys)
    assert without.reports == {} and set(with_reports.reports) == {"SUMMARY", "OUT", "fort4"}
    for name in ("results", "fits", "terms", "curves"):
        pd.testing.assert_frame_equal(with_reports.table(name), without.table(name), check_exact=True)


def fingerprint(result):
    return (tuple(result.reports.items()),
            tuple((name, df.to_csv()) for name, df in result.tables.items()), tuple(result.warnings))


def test_two_threads_give_what_one_gives(df):
    studies = [dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots=3, z_knots=[14.0, "estimate"]),
               dict(time="DAYS", y=["LEAFWT", "STEMWT"], z="ROOTWT", by="BLOCK")]
    alone = [fingerprint(fit(df, **k)) for k in studies]
    got = [[], []]

    def work(i):
        for _ in range(15):
            got[i].append(fingerprint(fit(df, **studies[i])))

    threads = [threading.Thread(target=work, args=(i,)) for i in (0, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in (0, 1):
        assert got[i] == [alone[i]] * 15


def rss_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize() // 1024


def test_a_thousand_calls_in_one_process_keep_memory_flat(df):
    keys = dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots=2, reports=True)
    for _ in range(100):  # the allocator's and pandas' own caches, once
        fit(df, **keys).tables
    gc.collect()
    before = rss_kb()
    for _ in range(1000):
        fit(df, **keys).tables
    gc.collect()
    grown = rss_kb() - before
    # A leak of one table's text a call would be some 100 MB.
    assert grown < 4096, f"{grown} kB more after 1000 calls"


def test_the_pictures_are_those_of_plot_sh(tmp_path, df):
    """The same pictures, by name, as scripts/plot.sh's helper chooses from
    the program's tables, drawn and saved."""
    plt = pytest.importorskip("matplotlib.pyplot")
    import subprocess
    import sys

    for example, program in (("sunflower", "tavo30"), ("radish", "rgr")):
        folder = tmp_path / example
        folder.mkdir()
        source = ROOT / "examples" / example
        (folder / "fort1").write_bytes((source / "fort1").read_bytes())
        (folder / "fort2").write_bytes((source / program / "fort2").read_bytes())
        assert run_cli(program.upper(), folder).status == 0
        work = folder / "work"
        work.mkdir()
        subprocess.run([sys.executable, str(ROOT / "scripts" / "plot_tables.py"), str(folder / "tables"), str(work),
                        program], check=True, capture_output=True)
        expected = (work / "pictures").read_text().split()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            result = tavo.classic(program, folder / "fort1", folder / "fort2")
            figures = result.plot(folder / "pictures")
        assert list(figures) == expected
        for name, figure in figures.items():
            assert (folder / "pictures" / f"{name}.png").stat().st_size > 10000
            assert figure.axes[0].get_title()
            plt.close(figure)


def test_the_same_bits_whatever_rounding_the_host_set(df):
    """A host that rounds toward zero (fesetround, for both the x87 and the
    SSE unit) gets the same tables, and its rounding back."""
    import ctypes

    libm = ctypes.CDLL("libm.so.6")
    FE_TOWARDZERO = 0xC00
    keys = dict(time="DAYS", y="TOTALWT", z="LEAFAREA", y_knots=3, z_knots=2)
    expected = fingerprint(fit(df, **keys))
    assert libm.fesetround(FE_TOWARDZERO) == 0
    try:
        got = fingerprint(fit(df, **keys))
        after = libm.fegetround()
    finally:
        libm.fesetround(0)
    assert after == FE_TOWARDZERO
    assert got == expected
