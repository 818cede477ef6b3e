#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets from the examples and the
end-to-end fixtures: fuzz/corpus/<target>/<name>.

  tavo30_run_fuzz, rgr_run_fuzz  the data set, a 0x1E byte, the problem file
  format_read_fuzz               an input layout line, then records of a data set
  list_read_fuzz                 a shape byte, then problem-file records
  study_file_fuzz                a study file: the examples' and a few more
  table_read_fuzz                a byte (odd: a .tsv), then a CSV or TSV table
"""
import hashlib
import os
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
out = root / 'fuzz' / 'corpus'


def cases(program):
    """Fixture folders (fort1 and fort2 side by side) and example studies
    (examples/<study>/fort1 with examples/<study>/<program>/fort2)."""
    base = root / 'tests' / 'fixtures' / program
    for d in sorted(base.iterdir()) if base.is_dir() else []:
        f1, f2 = d / 'fort1', d / 'fort2'
        if f1.is_file() and f2.is_file():
            yield d.name, f1.read_bytes(), f2.read_bytes()
    for study in sorted((root / 'examples').iterdir()):
        f1, f2 = study / 'fort1', study / program / 'fort2'
        if f1.is_file() and f2.is_file():
            yield study.name, f1.read_bytes(), f2.read_bytes()


def put(target, data):
    d = out / target
    d.mkdir(parents=True, exist_ok=True)
    (d / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


for program in ('tavo30', 'rgr'):
    for name, data, problem in cases(program):
        if len(data) > 8000:  # the large 200-plant sets add nothing a small one does not
            continue
        put(program + '_run_fuzz', data + b'\x1e' + problem)
        lines = data.split(b'\n')
        put('format_read_fuzz', b'(10F10.5)\n' + b'\n'.join(lines[3:8]))
        put('format_read_fuzz', b'(10(A8,2X))\n' + lines[2] if len(lines) > 2 else b'')
        put('list_read_fuzz', b'\x25' + b'\n'.join(problem.split(b'\n')[3:8]))
for layout in (b'(A60)', b'(F12.4)', b'(2(I3,1X)/F5.2,A)', b'(A8)'):
    put('format_read_fuzz', layout + b'\n  12.5 \n   1.0000\n')
for study_file in sorted((root / 'examples').glob('*/*/study.toml')):
    put('study_file_fuzz', study_file.read_bytes())
put('study_file_fuzz', b'''title = "Wheat cultivars, nitrogen trial 2024"
data = "growth_2024.csv"
time = "day"
plant = "plant_id"
by = ["cultivar"]
missing = ["", "NA"]
time_origin = 2024-05-03T08:00:00
stepwise = "sound"

[units]
day = "d"
"leaf area" = "cm2"

[[analysis]]
title = "Total dry weight and leaf area"
y = ["leaf_dw_g", "stem_dw_g", "root_dw_g"]
y_name = "TOTALDW"
z = "leaf area"
z_scale = 0.0001
y_knots = 3
z_knots = [14.0, "estimate", 28]
span = 2
boundaries = [4]
''')
put('study_file_fuzz', b'time = "t"\r\nanalysis = [{y = "a", z = ["b", "c"], y_scale = 1e-3}, {y = "\\u00e9", z = \'x\'}]\r\n')
# Tables in each dialect: commas, semicolons with decimal commas, tabs, a
# byte-order mark with CR LF, quotes holding delimiters, quotes and line ends.
for table in (b'\x00plant,day,leaf_dw,leaf_area\nP01,7,0.5,11.5\nP02,14,NA,\n',
              b'\x00plant;day;dw\r\nP01;7;1,5\r\nP02;14;2,25e-3\r\n',
              b'\x01plant\tdate\tdw\nP01\t2024-05-03\t0.5\nP02\t2024-05-10T12:00\t.7\n',
              b'\x00\xef\xbb\xbfid,"note, long",x\r\n"P01","said ""tall""",1\r\nP02,"two\nlines",2\r\n',
              b'\x00sep=;\rday;la\r7;1,5\r\r'):
    put('table_read_fuzz', table)
