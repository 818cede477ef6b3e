"""The package against the programs: for the examples, the fixtures and a
few hundred generated studies, every DataFrame equals the program's CSV
table read back, value for value, and .reports equals its files byte for
byte; an input error is the program's own message."""
import pathlib
import tomllib
import warnings

import pandas as pd
import pytest

import compare_runs
import tavo
from conftest import ROOT, expect_same_as_cli, run_cli


def classic_cases():
    """(name, program, data set bytes, problem bytes) of the examples and of
    every fixture run with both files and nothing else."""
    cases = []
    for c in list(compare_runs.example_cases()) + list(compare_runs.fixture_cases()):
        if c.env or c.args or set(c.files) != {"fort1", "fort2"}:
            continue
        cases.append((c.name, c.program, c.files["fort1"], c.files["fort2"]))
    return cases


def check_classic(folder, program, data_set, problem):
    (folder / "fort1").write_bytes(data_set)
    (folder / "fort2").write_bytes(problem)
    cli = run_cli(program, folder)
    if cli.status != 0:
        with pytest.raises(tavo.StudyError) as e:
            tavo.classic(program, data_set, problem)
        assert e.value.status == cli.status
        # The program's report is the end of its error stream, after the
        # warnings it gave first.
        report = (str(e.value) + "\n").encode("utf-8", "surrogateescape")
        assert cli.err.endswith(report)
        warned = "".join(w + "\n" for w in e.value.warnings).encode("utf-8", "surrogateescape")
        assert cli.err == warned + report
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = tavo.classic(program, data_set, problem)
    expect_same_as_cli(result, cli)
    assert result.diagnostics.encode("utf-8", "surrogateescape") == cli.err
    # Each warning line of the program, through Python's warnings.
    assert [str(w.message) for w in caught if w.category is tavo.StudyWarning] == result.warnings
    assert all(line.encode("utf-8", "surrogateescape") in cli.err for line in result.warnings)


CLASSIC = classic_cases()


def test_there_are_cases_of_every_kind():
    assert len(CLASSIC) > 50
    assert {program for _, program, _, _ in CLASSIC} == {"TAVO30", "RGR"}


@pytest.mark.parametrize("name,program,data_set,problem", CLASSIC, ids=[c[0] for c in CLASSIC])
def test_classic_study_as_the_program_runs_it(folder, name, program, data_set, problem):
    check_classic(folder, program, data_set, problem)


def generated(count):
    cases = []
    for c in compare_runs.generated_cases(count, seed=22):
        if not c.env and not c.args and set(c.files) == {"fort1", "fort2"}:
            cases.append(c)
    return cases


def test_generated_studies_as_the_programs_run_them(tmp_path):
    cases = generated(150)
    assert len(cases) >= 300
    for i, c in enumerate(cases):
        folder = tmp_path / str(i)
        folder.mkdir()
        try:
            check_classic(folder, c.program, c.files["fort1"], c.files["fort2"])
        except AssertionError as e:
            raise AssertionError(f"{c.name}: {e}") from e


def study_keys(path):
    """A study file's keys as the package's keyword arguments."""
    keys = tomllib.loads(pathlib.Path(path).read_text())
    keys.pop("data")
    keys["analysis"] = keys.pop("analysis")
    return keys


EXAMPLES = [(e, p) for e in ("maize", "radish", "sunflower") for p in ("tavo30", "rgr")]


@pytest.mark.parametrize("example,program", EXAMPLES)
def test_example_study_from_a_data_frame_and_its_study_file(folder, example, program):
    source = ROOT / "examples" / example
    (folder / "data.csv").write_bytes((source / "data.csv").read_bytes())
    (folder / "study.toml").write_text((source / program / "study.toml").read_text().replace(
        'data = "../data.csv"', 'data = "data.csv"'))
    cli = run_cli(program.upper(), folder, ["--problem", "study.toml"])
    assert cli.status == 0, cli.err
    # The study file.
    expect_same_as_cli(tavo.run(folder / "study.toml", program), cli)
    # The same study from a data frame and keyword arguments.
    # Read as the program reads it: every number the double its digits
    # stand for.
    df = pd.read_csv(source / "data.csv", float_precision="round_trip")
    run = tavo.tavo30 if program == "tavo30" else tavo.rgr
    expect_same_as_cli(run(df, **study_keys(folder / "study.toml")), cli)
