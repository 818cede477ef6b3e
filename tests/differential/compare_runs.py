#!/usr/bin/env python3
"""Runs two builds of TAVO30 and RGR on the same studies and compares every
result of every run: the files the run leaves in its folder (their names and
their bytes, in subfolders too), the standard output, the standard error and
the exit status.  A change meant to alter no output is checked with it
against a build of the commit before the change:

  tests/differential/compare_runs.py --baseline OLD/bin --candidate build/bin

(scripts/compare-builds.sh REV builds REV and does this against build/bin.)
Each BINDIR holds TAVO30 and RGR.  The studies run are

  fixture    every case of tests/fixtures (its input files and its "env")
  example    every study of examples/, without and with --csv csv
  fuzz       every seed of the whole-run fuzz targets in fuzz/corpus (a data
             set and a problem file split at the byte 0x1E)
  reference  every case of the reference folder (--reference), if it exists
  gen        --count generated studies: valid data sets and problem files of
             both programs (stepwise and spline fits with set and estimated
             knots, ratio runs, joinery records with segment boundaries,
             several sub-problems), with the warnings and math errors users
             meet; each runs as it is and with --csv (now and then with
             --strict or -o, or in a run of two studies, the second failing
             to read), then with a read failure at every record of its
             problem file and of its data set: the file cut after the
             record, the file ending inside the record, the record replaced
             by garbage, the record missing, or a real in an integer field,
             one of these drawn for each record (every one with
             --every-kind); a few of these runs have options too

Each run takes place in a fresh folder; the folder's path, which a few
messages name, is written "<run>" before the comparison, so that the two
builds' folders may differ.  The generator depends on --seed alone, so a
difference found once is found again.  Only the python3 standard library is
used.  It is not part of ctest, since it needs two builds.

The summary line is "compare_runs: R runs, I identical, D different"; each
difference is listed with its case, the file and the first line that
differs ("(stdout)", "(stderr)" and "(status)" stand for the streams and the
exit status), the first --show of them in full.  A standard error holding
the same lines in another order says so; with --stderr-order such a run
counts as identical, and is listed apart.  --keep DIR keeps the folders of
the differing runs (b/ the baseline's, c/ the candidate's, case.txt how it
ran).  --only TEXT runs the cases whose name holds TEXT, so that one found
is run again alone; --list names the cases without running them.  The
baseline and the candidate being the same programs, byte for byte, is noted
on standard error, since the comparison then proves nothing.  The exit
status is 1 when any run differs (2 on a usage error).
"""
import argparse
import filecmp
import math
import os
import pathlib
import multiprocessing
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
PROGRAMS = ('TAVO30', 'RGR')
RUN_LIMIT = 120  # seconds; far beyond any run, so only a hang meets it


class Case:
    """One run: the program, its input files (name -> bytes), the extra
    environment and the arguments."""

    __slots__ = ('name', 'program', 'files', 'env', 'args')

    def __init__(self, name, program, files, env=None, args=()):
        self.name, self.program, self.files = name, program, files
        self.env, self.args = dict(env or {}), list(args)


# --- The cases kept in the repository -------------------------------------

def fixture_cases():
    base = ROOT / 'tests' / 'fixtures'
    for folder, program in (('tavo30', 'TAVO30'), ('rgr', 'RGR')):
        root = base / folder
        for d in sorted(root.iterdir()) if root.is_dir() else []:
            if not (d / 'expected').is_dir():
                continue
            files, env = {}, {}
            for f in sorted(d.iterdir()):
                if f.is_dir():
                    continue
                if f.name == 'env':
                    for line in f.read_text().splitlines():
                        if '=' in line:
                            k, v = line.split('=', 1)
                            env[k] = v
                else:
                    files[f.name] = f.read_bytes()
            yield Case('fixture %s/%s' % (folder, d.name), program, files, env)


def example_cases():
    root = ROOT / 'examples'
    for study in sorted(root.iterdir()) if root.is_dir() else []:
        for folder, program in (('tavo30', 'TAVO30'), ('rgr', 'RGR')):
            problem = study / folder / 'fort2'
            data = study / folder / 'fort1'
            if not data.is_file():
                data = study / 'fort1'
            if not (problem.is_file() and data.is_file()):
                continue
            files = {'fort1': data.read_bytes(), 'fort2': problem.read_bytes()}
            for args in ([], ['--csv', 'csv']):
                yield Case('example %s/%s%s' % (study.name, folder, ' ' + ' '.join(args) if args else ''),
                           program, files, args=args)


def fuzz_cases():
    for target, program in (('tavo30_run_fuzz', 'TAVO30'), ('rgr_run_fuzz', 'RGR')):
        root = ROOT / 'fuzz' / 'corpus' / target
        for seed in sorted(root.iterdir()) if root.is_dir() else []:
            data = seed.read_bytes()
            fort1, _, fort2 = data.partition(b'\x1e')
            yield Case('fuzz %s/%s' % (target, seed.name), program, {'fort1': fort1, 'fort2': fort2})


def reference_cases(root):
    root = pathlib.Path(root)
    for folder, program in (('tavo30', 'TAVO30'), ('rgr', 'RGR')):
        d0 = root / folder
        for d in sorted(d0.iterdir()) if d0.is_dir() else []:
            if (d / 'fort1').is_file() or (d / 'fort2').is_file():
                files = {f.name: f.read_bytes() for f in sorted(d.iterdir()) if f.is_file()}
                yield Case('reference %s/%s' % (folder, d.name), program, files)


# --- Generated studies ----------------------------------------------------
#
# A file is made as a list of records, each with the kind of read that takes
# it, so that a variant knows where a real in an integer field makes sense:
#   'int'   a list-directed read of integers (counts, column numbers, joinery)
#   'real'  a list-directed real (a knot record)
#   'text'  a title or a name, read in fixed columns
#   'fixed' F-edited values in fixed columns (factors, data rows)

NAMES = ['DAYS', 'TOTALWT', 'LEAFWT', 'STEMWT', 'ROOTWT', 'LEAFAREA', 'HEIGHT', 'NLEAVES', 'SHOOTMG',
         'DRYWT', 'PLANTNO', 'BLOCK', 'HYPOCMG', 'SEEDMG', 'TRAY', 'LEAFNO', 'AREA_CM2', 'W']
WORDS = ['GROWTH', 'OF', 'SEEDLINGS', 'LEAF', 'AREA', 'DRY', 'WEIGHT', 'SPLINE', 'KNOTS', 'STEPWISE',
         'RATIO', 'ROOT', 'SHOOT', 'TRIAL', '3', 'GLASSHOUSE', 'JOINERY', '(G)', 'M2', '--', 'AND']
GARBAGE = ['??', 'x#1.2.3', 'not a number', 'E+E', '1.2.3', '*', '--', ',,x', "'quoted'", '1e', '.', 'nan?']


def title(rng):
    words = []
    while len(' '.join(words)) < rng.choice((8, 20, 40, 58, 70)):
        words.append(rng.choice(WORDS))
    t = ' '.join(words)
    return t.ljust(60) if rng.random() < 0.5 else t


def factor(rng, value):
    """A factor record, F12.4; now and then typed without a decimal point."""
    if rng.random() < 0.015:
        return ('%d' % round(value * 10000)).rjust(12)
    return '%12.4f' % value


def int_list(rng, values, last=True):
    """A list-directed record of integers, in one of the spellings users use;
    the last record of a read may carry a note after its values."""
    sep = rng.choice((' ', ',', ', ', '  '))
    text = sep.join(str(v) for v in values)
    if last and rng.random() < 0.1:
        text += '   ' + rng.choice(('NY, NZ', 'counts', '! note'))
    return text


def make_data_set(rng):
    """A data set: the records and the harvest days X (after TDIV) of its
    plants, with the TDIV that gives them."""
    nharv = rng.choice((1, 2, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 11, 12))
    tdiv = rng.choice((1.0, 1.0, 1.0, 7.0, 24.0, 0.5))
    start = rng.randint(0, 6)
    days = []
    d = start
    for _ in range(nharv):
        days.append(d)
        d += rng.choice((1, 2, 2, 3, 4, 7))
    sizes = (1, 2, 2, 3, 3, 4) if rng.random() < 0.3 else (2, 2, 3, 3, 4, 5)  # a harvest of one plant has no s.e.
    plants = []
    for day in days:
        for _ in range(rng.choice(sizes)):
            plants.append(day)
    if rng.random() < 0.01:  # the 200 plants the tables hold, or more: every sub-problem declined
        plants = (plants * 200)[:rng.choice((200, 201, 203))]
    if rng.random() < 0.5:
        rng.shuffle(plants)
    rates = [rng.uniform(0.02, 0.15) for _ in range(9)]
    bases = [rng.uniform(0.05, 5.0) * rng.choice((1, 1, 10, 100)) for _ in range(9)]
    rows = []
    for day in plants:
        t = day * tdiv + rng.uniform(-0.3, 0.3) * tdiv
        row = [t] + [b * math.exp(r * (day - start)) * rng.uniform(0.7, 1.3) for b, r in zip(bases, rates)]
        rows.append(['%10.5f' % min(v, 9999.0) for v in row])
    # The warnings and math errors users meet.
    if rows and rng.random() < 0.08:  # a time far too large: math errors in every fit
        rows[rng.randrange(len(rows))][0] = '  1.0E+308'
    if rows and rng.random() < 0.12:  # a zero weight: ln Y or ln Z not a number
        rows[rng.randrange(len(rows))][rng.randint(1, 9)] = '   0.00000'
    if rows and rng.random() < 0.08:  # a value without a decimal point
        r = rows[rng.randrange(len(rows))]
        j = rng.randrange(10)
        r[j] = str(int(float(r[j]))).rjust(10)
    records = [(title(rng), 'text')]
    nplant = len(rows)
    records.append((int_list(rng, [nplant]) if rng.random() < 0.9 else ' %d' % nplant, 'int'))
    names = [rng.choice(NAMES) for _ in range(10)]
    if rng.random() < 0.05:
        names[rng.randint(1, 9)] = rng.choice(('1.', '12345', '2.5E3'))
    records.append((''.join(n.ljust(8)[:8] + '  ' for n in names).rstrip(), 'text'))
    for r in rows:
        note = '   re-weighed' if rng.random() < 0.02 else ''  # beyond column 100: not read, warned of
        records.append((''.join(r) + note, 'fixed'))
    if rows and rng.random() < 0.06:  # a blank record read as a plant, the last one left over
        records.insert(3 + rng.randrange(len(rows)), ('', 'fixed'))
    if rng.random() < 0.05:
        records.append(('', 'fixed'))
    return records, sorted(set(plants)), tdiv


def sub_problem_head(rng, tdiv):
    ny, nz = rng.choice((1, 1, 1, 2, 3)), rng.choice((1, 1, 1, 2, 3))
    if rng.random() < 0.01:
        ny = rng.choice((0, 4))
    cols = [rng.randint(2, 10) for _ in range(ny + nz)]
    recs = [(title(rng), 'text'), (int_list(rng, [ny, nz]), 'int')]
    if len(cols) > 3 and rng.random() < 0.4:  # a list read that goes on over two records
        recs += [(int_list(rng, cols[:2], last=False), 'int'), (int_list(rng, cols[2:]), 'int')]
    else:
        recs.append((int_list(rng, cols), 'int'))
    for n in (ny, nz):
        if n > 1:
            name = rng.choice(NAMES) if rng.random() < 0.93 else rng.choice(('      1.', '12', '3.5'))
            recs.append((name.ljust(8) if rng.random() < 0.7 else name, 'text'))
    recs.append((factor(rng, tdiv if rng.random() < 0.97 else rng.choice((-1.0, 0.0, 2.0))), 'fixed'))
    for _ in range(3):  # YMULT, ZMULT, RMULT; 0 and -1 are warned of
        f = 1.0
        if rng.random() < 0.25:
            f = rng.choice((0.001, 0.0001, 7.0, 100.0, 10.0, 0.5))
        elif rng.random() < 0.03:
            f = rng.choice((0.0, -1.0))
        recs.append((factor(rng, f), 'fixed'))
    return recs


def knot_records(rng, count, days):
    """min(count, 5) knot records: times inside the range, rising, or 0
    for a knot to be estimated."""
    n = min(count, 5)
    lo, hi = days[0], days[-1]
    inner = sorted(rng.uniform(lo, hi) for _ in range(n))
    recs = []
    for t in inner:
        if rng.random() < 0.45 or hi - lo < 2:
            recs.append(('0' if rng.random() < 0.8 else '0.0', 'real'))
        else:
            recs.append((rng.choice(('%.1f', '%.4f', '%g', ' %.2f')) % round(t, 1), 'real'))
    if recs and rng.random() < 0.06:  # set knots out of order, or beyond the last time
        if rng.random() < 0.5:
            recs.reverse()
        else:
            recs[rng.randrange(len(recs))] = ('%.1f' % (hi + rng.choice((0, 3))), 'real')
    return recs


def make_tavo30_problem(rng, days, tdiv):
    nsub = rng.choice((1, 1, 2, 2, 3)) if rng.random() < 0.97 else 0
    recs = [(title(rng), 'text'), (int_list(rng, [nsub]), 'int')]
    for _ in range(nsub):
        recs += sub_problem_head(rng, tdiv)
        # A spline of k knots needs k + 4 harvests; now and then it has fewer.
        most = max(0, len(days) - 4) if rng.random() < 0.9 else 6
        ky = rng.choice((0, 0) + tuple(range(1, most + 1)))
        kz = rng.choice((0, 0) + tuple(range(1, most + 1)))
        recs.append((int_list(rng, [ky, kz]), 'int'))
        recs += knot_records(rng, ky, days) + knot_records(rng, kz, days)
    return recs


def make_rgr_problem(rng, days, tdiv):
    nsub = rng.choice((1, 1, 2, 2, 3)) if rng.random() < 0.97 else 0
    recs = [(title(rng), 'text'), (int_list(rng, [nsub]), 'int')]
    nharv = len(days)
    for _ in range(nsub):
        recs += sub_problem_head(rng, tdiv)
        smooth = rng.choice((2, 2, 2, 3, 3, 4))
        if rng.random() < 0.8:  # segments of at least `smooth` harvests, so that each has a span
            bounds, last = [], 0
            while rng.random() < 0.5 and last + 2 * smooth <= nharv and len(bounds) < 8:
                last = rng.randint(last + smooth, nharv - smooth)
                bounds.append(last)
        else:
            inner = list(range(1, nharv))
            bounds = sorted(rng.sample(inner, rng.randint(0, min(len(inner), 4))))
        if rng.random() < 0.04:  # a joinery record the program refuses
            smooth, bounds = rng.choice(((1, bounds), (smooth, bounds + [nharv]), (smooth, [0] + bounds)))
        values = [smooth, len(bounds)] + bounds
        if len(values) > 3 and rng.random() < 0.3:
            recs += [(int_list(rng, values[:2], last=False), 'int'), (int_list(rng, values[2:]), 'int')]
        else:
            recs.append((int_list(rng, values), 'int'))
    return recs


def join(records, eol):
    """The file of the records; a record of kind None is the end of a file
    cut short, with no line end."""
    return b''.join(r.encode() + (eol if kind else b'') for r, kind in records)


def replace_int(text, rng):
    """The first integer of a list-directed record written as a real."""
    for i, ch in enumerate(text):
        if ch.isdigit():
            j = i
            while j < len(text) and text[j].isdigit():
                j += 1
            return text[:i] + text[i:j] + rng.choice(('.5', '.0', 'E0')) + text[j:]
    return text + ' 2.5'


def failures(rng, recs, r):
    """The ways record r of a file can fail to be read: (what, records)."""
    kinds = [('cut after record %d' % r, recs[:r]),
             ('record %d garbage' % (r + 1), recs[:r] + [(rng.choice(GARBAGE), 'text')] + recs[r + 1:]),
             ('record %d missing' % (r + 1), recs[:r] + recs[r + 1:]),
             ('cut in record %d' % (r + 1), recs[:r] + [(recs[r][0][:len(recs[r][0]) // 2], None)])]
    if recs[r][1] == 'int':
        kinds.append(('record %d real for integer' % (r + 1),
                      recs[:r] + [(replace_int(recs[r][0], rng), 'int')] + recs[r + 1:]))
    return kinds


OPTIONS = (['--csv', 'csv'], ['--strict'], ['--strict', '--csv', 'out/csv'], ['-o', 'reports', '--csv', 'tables'])


def variants(rng, name, program, data, problem, eol, every_kind):
    """The valid study, as it is and with options, then a read failure at
    every record of each file: each kind of failure, or one drawn at random
    unless every_kind."""
    def case(what, fort1, fort2, args=()):
        label = name + (', ' + what if what else '') + (' ' + ' '.join(args) if args else '')
        return Case(label, program, {'fort1': join(fort1, eol), 'fort2': join(fort2, eol)}, args=args)

    yield case('', data, problem)
    yield case('', data, problem, OPTIONS[0])
    if rng.random() < 0.5:
        yield case('', data, problem, rng.choice(OPTIONS[1:]))
    if rng.random() < 0.1:  # two studies in one run, the second failing to read: a line on each
        r = rng.randrange(len(problem))
        what, changed = rng.choice(failures(rng, problem, r))
        files = {'ok/fort1': join(data, eol), 'ok/fort2': join(problem, eol),
                 'bad/fort1': join(data, eol), 'bad/fort2': join(changed, eol)}
        args = rng.choice(([], ['--strict'], ['--csv', 'csv'])) + ['ok', 'bad']
        yield Case('%s, studies ok and bad (fort2 %s) %s' % (name, what, ' '.join(args)), program, files, args=args)
    for which, recs in (('fort2', problem), ('fort1', data)):
        for r in range(len(recs)):
            kinds = failures(rng, recs, r)
            for what, changed in kinds if every_kind else [rng.choice(kinds)]:
                args = rng.choice(OPTIONS) if rng.random() < 0.06 else ()
                if which == 'fort2':
                    yield case('fort2 ' + what, data, changed, args)
                else:
                    yield case('fort1 ' + what, changed, problem, args)


def generated_cases(count, seed, every_kind=False):
    """count valid studies, alternately of TAVO30 and RGR, each followed by
    its variants; study k depends on the seed and k alone."""
    for study in range(count):
        rng = random.Random('%s/%d' % (seed, study))
        program = PROGRAMS[study % 2]
        data, days, tdiv = make_data_set(rng)
        problem = (make_tavo30_problem if program == 'TAVO30' else make_rgr_problem)(rng, days, tdiv)
        if rng.random() < 0.05:  # a blank line before a list-directed read, which goes on past it
            at = [i for i, (_, kind) in enumerate(problem) if kind in ('int', 'real')]
            if at:
                i = rng.choice(at)
                problem.insert(i, ('', problem[i][1]))
        eol = b'\r\n' if rng.random() < 0.2 else b'\n'
        yield from variants(rng, 'gen %s/%d %s' % (seed, study, program), program, data, problem, eol, every_kind)


# --- Running and comparing ------------------------------------------------

def run(exe, program, case, folder):
    """Runs one build in a fresh folder; returns what the run left: the
    files by relative path (folders with the value None), stdout, stderr
    and the status, each with the folder's path written <run>."""
    folder.mkdir(parents=True)
    for fname, content in case.files.items():
        (folder / fname).parent.mkdir(parents=True, exist_ok=True)
        (folder / fname).write_bytes(content)
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'LC_ALL': 'C', 'HOME': str(folder)}
    env.update(case.env)
    try:
        p = subprocess.run([program] + case.args, executable=str(exe), cwd=str(folder), env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=RUN_LIMIT)
        status, out, err = str(p.returncode), p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        status, out, err = 'hung (killed after %d s)' % RUN_LIMIT, e.stdout or b'', e.stderr or b''
    here = [str(folder).encode(), os.path.realpath(str(folder)).encode()]

    def clean(b):
        for h in here:
            b = b.replace(h, b'<run>')
        return b

    result = {'(status)': status.encode() + b'\n', '(stdout)': clean(out), '(stderr)': clean(err)}
    for dirpath, dirnames, filenames in os.walk(str(folder)):
        rel = os.path.relpath(dirpath, str(folder))
        for d in dirnames:
            p = os.path.join(dirpath, d)
            result[os.path.normpath(os.path.join(rel, d)) + '/'] = (
                b'-> ' + clean(os.readlink(p).encode()) if os.path.islink(p) else None)
        for f in filenames:
            p = os.path.join(dirpath, f)
            key = os.path.normpath(os.path.join(rel, f))
            if os.path.islink(p):
                result[key] = b'-> ' + clean(os.readlink(p).encode())
            else:
                with open(p, 'rb') as fh:
                    result[key] = clean(fh.read())
    return result


def visible(b):
    out = []
    for c in b:
        if c == 13:
            out.append('\\r')
        elif c == 12:
            out.append('\\f')
        elif c == 10:
            out.append('\\n')
        elif c < 32 or c >= 127:
            out.append('\\x%02X' % c)
        else:
            out.append(chr(c))
    return ''.join(out)


def first_difference(a, b):
    """Where two contents part: the line number and the two lines."""
    if a is None or b is None:
        return 'written by %s only' % ('the candidate' if a is None else 'the baseline')
    i = 0
    n = min(len(a), len(b))
    while i < n and a[i] == b[i]:
        i += 1
    line = a.count(b'\n', 0, i) + 1
    start = a.rfind(b'\n', 0, i) + 1

    def line_at(s):
        e = s.find(b'\n', start)
        return visible(s[start:] if e < 0 else s[start:e + 1])

    return 'line %d (byte %d)\n      baseline:  %s\n      candidate: %s' % (line, i, line_at(a), line_at(b))


REORDERED = 'the same lines in another order'


def compare(base, cand):
    """The differences of two runs' results: (file, description).  A
    standard error that holds the same lines in another order says so, since
    a change may move a warning past a math error on purpose."""
    diffs = []
    for key in sorted(set(base) | set(cand)):
        if key not in cand:
            diffs.append((key, 'left by the baseline only'))
        elif key not in base:
            diffs.append((key, 'left by the candidate only'))
        elif base[key] != cand[key]:
            what = first_difference(base[key], cand[key])
            if key == '(stderr)' and sorted(base[key].split(b'\n')) == sorted(cand[key].split(b'\n')):
                what = REORDERED + ', from ' + what
            diffs.append((key, what))
    return diffs


def only_reordered(diffs):
    return len(diffs) == 1 and diffs[0][0] == '(stderr)' and diffs[0][1].startswith(REORDERED)


def check(case, bins, work, keep):
    folder = pathlib.Path(tempfile.mkdtemp(prefix='case-', dir=str(work)))
    try:
        results = [run(pathlib.Path(b) / case.program, case.program, case, folder / side)
                   for b, side in zip(bins, ('b', 'c'))]
        diffs = compare(*results)
        if diffs and keep:
            dest = pathlib.Path(keep) / ''.join(ch if ch.isalnum() or ch in '.-' else '_' for ch in case.name)
            shutil.rmtree(str(dest), ignore_errors=True)
            shutil.copytree(str(folder), str(dest), symlinks=True)
            (dest / 'case.txt').write_text('%s\nprogram %s\nargs %s\nenv %s\n(b is the baseline, c the candidate)\n'
                                           % (case.name, case.program, case.args, case.env))
        return diffs
    finally:
        shutil.rmtree(str(folder), ignore_errors=True)


_worker = {}


def _start_worker(bins, work, keep):
    _worker.update(bins=bins, work=work, keep=keep)


def _check_one(numbered):
    n, case = numbered
    return n, case, check(case, _worker['bins'], _worker['work'], _worker['keep'])


def all_cases(args):
    yield from fixture_cases()
    yield from example_cases()
    yield from fuzz_cases()
    yield from reference_cases(args.reference)
    yield from generated_cases(args.count, args.seed, args.every_kind)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--baseline', metavar='BINDIR', help='the build compared against')
    ap.add_argument('--candidate', metavar='BINDIR', help='the build under test')
    ap.add_argument('--count', type=int, default=3000, metavar='N',
                    help='valid studies generated, each run with its variants (default 3000)')
    ap.add_argument('--every-kind', action='store_true',
                    help='every kind of read failure at every record, not one drawn at random')
    ap.add_argument('--seed', default='18', metavar='S', help='seed of the generated studies (default 18)')
    ap.add_argument('--jobs', type=int, default=os.cpu_count() or 1, metavar='J', help='runs at once (default nproc)')
    ap.add_argument('--keep', metavar='DIR', help='keep the folders of the differing cases in DIR')
    ap.add_argument('--reference', default='/work/shared/reference', metavar='DIR',
                    help='folder of reference cases, skipped if missing (default %(default)s)')
    ap.add_argument('--only', metavar='TEXT', help='run only the cases whose name holds TEXT')
    ap.add_argument('--stderr-order', action='store_true',
                    help='count a run whose only difference is the order of the lines of standard error '
                         'as identical (such runs are still listed and counted)')
    ap.add_argument('--list', action='store_true', help='list the cases, without running them')
    ap.add_argument('--show', type=int, default=50, metavar='N',
                    help='list the first N differing runs in full (default 50; 0 lists all)')
    args = ap.parse_args()
    if args.list:
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a list piped into head ends quietly
        for case in all_cases(args):
            if not args.only or args.only in case.name:
                print(case.name)
        return 0
    if not (args.baseline and args.candidate):
        ap.error('--baseline and --candidate are needed, unless --list is given')
    bins = [pathlib.Path(args.baseline).resolve(), pathlib.Path(args.candidate).resolve()]
    for b in bins:
        for p in PROGRAMS:
            if not os.access(str(b / p), os.X_OK):
                print('compare_runs: %s is not an executable program' % (b / p), file=sys.stderr)
                return 2
    if all(filecmp.cmp(str(bins[0] / p), str(bins[1] / p), shallow=False) for p in PROGRAMS):
        print('compare_runs: note: the baseline and the candidate are the same programs, byte for byte',
              file=sys.stderr)
    if args.keep:
        pathlib.Path(args.keep).mkdir(parents=True, exist_ok=True)

    started = time.time()
    total = 0
    differing = []
    reordered = []
    sources = {}
    # A file system in memory, where there is one, spares the disk the runs' many small files.
    shm = '/dev/shm' if os.access('/dev/shm', os.W_OK) else None
    with tempfile.TemporaryDirectory(prefix='compare-runs-', dir=shm) as work:
        cases = enumerate(c for c in all_cases(args) if not args.only or args.only in c.name)
        with multiprocessing.Pool(max(1, args.jobs), _start_worker, (bins, work, args.keep)) as pool:
            for n, case, diffs in pool.imap_unordered(_check_one, cases, chunksize=4):
                total += 1
                source = case.name.split(' ', 1)[0]
                sources[source] = sources.get(source, 0) + 1
                if diffs and args.stderr_order and only_reordered(diffs):
                    reordered.append((n, case, diffs))
                elif diffs:
                    differing.append((n, case, diffs))

    reordered.sort(key=lambda d: d[0])
    for _, case, diffs in reordered if args.show <= 0 else reordered[:args.show]:
        print('REORDERED: %s (%s%s)' % (case.name, case.program, ' ' + ' '.join(case.args) if case.args else ''))
        print('  %s: %s' % diffs[0])
    differing.sort(key=lambda d: d[0])
    shown = differing if args.show <= 0 else differing[:args.show]
    for _, case, diffs in shown:
        print('DIFFERENT: %s (%s%s)' % (case.name, case.program, ' ' + ' '.join(case.args) if case.args else ''))
        for key, what in diffs:
            print('  %s: %s' % (key, what))
    if len(shown) < len(differing):
        print('... and %d more differing runs (--show 0 lists them all)' % (len(differing) - len(shown)))
        files = {}
        for _, _, diffs in differing:
            for key, _ in diffs:
                files[key] = files.get(key, 0) + 1
        print('differing runs by file: ' + ', '.join('%s %d' % kv for kv in sorted(files.items())))
    for source in ('fixture', 'example', 'fuzz'):
        if source not in sources and not args.only:
            print('compare_runs: warning: no %s case found under %s' % (source, ROOT), file=sys.stderr)
    print('compare_runs: runs by source: ' + ', '.join('%s %d' % (k, sources[k]) for k in
                                                        ('fixture', 'example', 'fuzz', 'reference', 'gen')
                                                        if k in sources))
    print('compare_runs: %d runs, %d identical, %d different%s (%.0f s)'
          % (total, total - len(differing), len(differing),
             ' (%d of the identical with standard error reordered)' % len(reordered) if args.stderr_order else '',
             time.time() - started))
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
