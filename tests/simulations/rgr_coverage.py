#!/usr/bin/env python3
"""How often RGR's 95% limits cover the true values, in synthetic studies.

Each study has 8 harvests a week apart (days 7 to 56) of 6 plants.  For
every plant ln Y = a + r t + e1 and ln Z = b + r t + e2, e1 and e2 normal
with standard deviations 0.10 and 0.08, so the true relative growth rate of
Y is r at every harvest, and the true (1/Z)(dY/dX) that the ratio estimates
estimate is r E[Y/Z] = r exp(a - b + (0.10^2 + 0.08^2) / 2).  RGR runs on
each study (smoothing 2, one segment); the script reads its plot files:
fort13 for the joinery rates of Y and their limits, fort14 for the ratio
estimates and theirs, fort11 for the harvest means from which it also forms
the standard errors older programs printed (the span variance over the
summed degrees of freedom, with no time difference in it, and the ratio
estimate's error from the harvest mean of ln Y and the within-harvest
variances), to compare their limits with the same t values.

    tests/simulations/rgr_coverage.py [build/bin/RGR] [--studies N] [--seed S]

Prints the share of harvests whose limits hold the true value and the median
width of the limits, for the standard errors RGR prints and for the old ones.
"""
import argparse
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile

HARVESTS = [7 * k for k in range(1, 9)]
PLANTS = 6
RATE = 0.08
SD_Y, SD_Z = 0.10, 0.08
A, B = -2.0, 0.5  # ln Y and ln Z at day 0

# Two-sided 95% points of t, as RGR's TVALUE gives them for 1 to 20
# degrees of freedom (the studies need no more than 20).
T95 = [None, 12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
       2.201, 2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086]


def data_set(rng):
    names = ["DAYS", "Y", "Z"] + ["V%d" % k for k in range(4, 11)]
    lines = ["SYNTHETIC STUDY", str(len(HARVESTS) * PLANTS), "".join("%-10s" % n for n in names)]
    for t in HARVESTS:
        for _ in range(PLANTS):
            y = math.exp(A + RATE * t + rng.gauss(0, SD_Y))
            z = math.exp(B + RATE * t + rng.gauss(0, SD_Z))
            lines.append("%10.5f%10.5f%10.5f" % (t, y, z) + "%10.5f" % 1.0 * 7)
    return "\r\n".join(lines) + "\r\n"


PROBLEM = "\r\n".join(["COVERAGE", "1", "Y AND Z", "1 1", "2 3", "      1.0000", "      1.0000",
                       "      1.0000", "      1.0000", "2 0"]) + "\r\n"


def columns(path):
    rows = []
    with open(path) as f:
        for line in f:
            if line.strip():
                rows.append([float(line[1:6])] + [float(line[6 + 10 * k:16 + 10 * k]) for k in
                                                 range((len(line.rstrip("\r\n")) - 6) // 10)])
    return rows


def old_errors(means):
    """The old joinery standard error of Y and ratio-estimate standard error,
    from the harvest means of fort11 (6 plants each, smoothing 2)."""
    n = PLANTS
    ymean = [r[1] for r in means]
    yse = [r[2] for r in means]
    rmean = [r[5] for r in means]
    rse = [r[6] for r in means]
    m = len(means)
    spvar = {}
    for i in range(1, m):  # spans (i-1, i), 0-based
        spvar[i] = ((n - 1) * yse[i - 1] ** 2 + (n - 1) * yse[i] ** 2) / (2 * n - 2)
    se, df = [], []
    for h in range(m):
        spans = [i for i in (h, h + 1) if 1 <= i < m]
        v = sum(spvar[i] for i in spans) / len(spans)
        d = len(spans) * (2 * n - 2)
        se.append(math.sqrt(v / d))
        df.append(d)
    est_se = []
    for h in range(m):
        a = (n - 1) * yse[h] ** 2
        b = (n - 1) * rse[h] ** 2
        v = rmean[h] ** 2 * a + ymean[h] ** 2 * b + a * b
        est_se.append(math.sqrt(v / (2 * n - 3)))
    return se, df, est_se


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("rgr", nargs="?", default=os.path.join(os.path.dirname(__file__), "../../build/bin/RGR"))
    p.add_argument("--studies", type=int, default=300)
    p.add_argument("--seed", type=int, default=20261223)
    args = p.parse_args()
    # The program runs in a folder of its own for each study.
    args.rgr = os.path.abspath(args.rgr)
    rng = random.Random(args.seed)
    true_est = RATE * math.exp(A - B + (SD_Y ** 2 + SD_Z ** 2) / 2)
    tally = {k: [0, 0, []] for k in ("rate new", "rate old", "estimate new", "estimate old")}

    def count(key, lower, upper, truth):
        t = tally[key]
        t[0] += lower <= truth <= upper
        t[1] += 1
        t[2].append(upper - lower)

    for _ in range(args.studies):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "fort1"), "w", newline="") as f:
                f.write(data_set(rng))
            with open(os.path.join(d, "fort2"), "w", newline="") as f:
                f.write(PROBLEM)
            subprocess.run([args.rgr], cwd=d, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            rates = columns(os.path.join(d, "fort13"))
            estimates = columns(os.path.join(d, "fort14"))
            means = columns(os.path.join(d, "fort11"))
        se_old, df, est_se_old = old_errors(means)
        for h, (r, e) in enumerate(zip(rates, estimates)):
            count("rate new", r[3], r[2], RATE)
            t = T95[df[h]]
            count("rate old", r[1] - t * se_old[h], r[1] + t * se_old[h], RATE)
            count("estimate new", e[3], e[2], true_est)
            t = T95[2 * PLANTS - 2]
            count("estimate old", e[1] - t * est_se_old[h], e[1] + t * est_se_old[h], true_est)

    print("%d studies of %d harvests of %d plants; true rate %.3f per day, true (1/Z)(dY/dX) %.4f"
          % (args.studies, len(HARVESTS), PLANTS, RATE, true_est))
    print("%-14s %9s %14s" % ("limits", "coverage", "median width"))
    for key, (hit, total, widths) in tally.items():
        print("%-14s %8.1f%% %14.4f" % (key, 100.0 * hit / total, statistics.median(widths)))


if __name__ == "__main__":
    sys.exit(main())
