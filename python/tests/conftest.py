"""What the package's tests share: the built programs, and a run of one in a
folder of its own, as a user runs it, to compare the package against."""
import os
import pathlib
import subprocess
import sys

import pandas as pd
import pytest

import tavo

ROOT = pathlib.Path(__file__).resolve().parents[2]
BIN = pathlib.Path(os.environ.get("TAVO_BIN_DIR", ROOT / "build" / "bin"))
sys.path.insert(0, str(ROOT / "tests" / "differential"))


class CliRun:
    def __init__(self, status, files, tables, out, err):
        self.status, self.files, self.tables, self.out, self.err = status, files, tables, out, err


def run_cli(program, folder, args=()):
    """Runs `program` ("TAVO30" or "RGR") in `folder` with --csv tables:
    its status, every file it left (by path from the folder, the tables'
    folder apart), the tables' paths by name ("results"), its output and
    error streams."""
    before = {p for p in folder.rglob("*") if p.is_file()}
    done = subprocess.run([str(BIN / program), *args, "--csv", "tables"], cwd=folder, capture_output=True, timeout=120)
    files = {}
    for p in sorted(folder.rglob("*")):
        rel = p.relative_to(folder).as_posix()
        if p.is_file() and p not in before and not rel.startswith("tables/"):
            files[rel] = p.read_bytes()
    if done.stdout:
        files["standard output"] = done.stdout
    tables = {}
    prefix = program.lower() + "-"
    for p in (folder / "tables").glob("*.csv"):
        tables[p.stem[len(prefix):]] = p
    return CliRun(done.returncode, files, tables, done.stdout, done.stderr)


def read_table(path, result, name):
    """A table the program wrote, read back by pandas with the types the
    package gives each kind of column, and each number read as the double
    its text stands for (pandas' own fast parser is off by an ulp now and
    then)."""
    kinds = {c: tavo.DTYPES[k] for c, k, _ in result._columns[name][1]}
    return pd.read_csv(path, dtype=kinds, float_precision="round_trip", keep_default_na=False,
                       na_values={c: ["NA", ""] if k == "text" else ["NA"]
                                  for c, k, _ in result._columns[name][1]})


def expect_same_as_cli(result, cli):
    """Every DataFrame equal to the CLI's table read back, value for value,
    and the reports and plot files byte for byte."""
    assert set(result.tables) == set(cli.tables), (set(result.tables), set(cli.tables))
    for name, df in result.tables.items():
        expected = read_table(cli.tables[name], result, name)
        # (A table with a header alone reads with an empty index of objects.)
        pd.testing.assert_frame_equal(df, expected, check_exact=True, check_index_type=len(df) > 0,
                                      obj=f"{result.program} {name}")
        # Bit for bit, signs of zero and all.
        for c in df.columns:
            if df[c].dtype == "float64":
                assert df[c].to_numpy().tobytes() == expected[c].to_numpy().tobytes(), c
    got = {name: text.encode("utf-8", "surrogateescape") for name, text in result.reports.items()}
    assert got == cli.files


@pytest.fixture
def folder(tmp_path):
    return tmp_path
