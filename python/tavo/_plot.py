"""The pictures of scripts/plot.sh, drawn with matplotlib.

The pictures are made by the project's own plotting code (scripts/
plot_tables.py, put into the package as tavo/_plot_tables.py when it is
built): it reads the tables, chooses the pictures, their titles, labels and
series, and writes each series' points.  Where plot.sh hands those to
gnuplot, this draws them: each series' gnuplot style (lines, points,
linespoints, filled bands, error bars; its colour, width and point type) is
drawn in its matplotlib form.
"""
import contextlib
import io
import os
import re
import warnings

from . import _plot_tables as pt

# gnuplot's point types as plot_tables uses them, as matplotlib markers and
# whether they are filled.
_POINTS = {4: ("s", False), 5: ("s", True), 6: ("o", False), 7: ("o", True), 12: ("D", False)}


def _style(style):
    words = style.split()
    colours = re.findall(r"rgb '(#[0-9a-fA-F]{6})'", style)

    def number(key, default):
        if key in words and words.index(key) + 1 < len(words):
            try:
                return float(words[words.index(key) + 1])
            except ValueError:
                return default
        return default

    return {
        "kind": words[0],
        "colour": colours[-1] if colours else None,
        "width": number("lw", 1.0),
        "point": int(number("pt", 7)),
        "size": number("ps", 1.0),
        "dashed": "dt" in words,
        "pattern": "pattern" in words,
    }


def _pieces(lines):
    """The runs of points of a data file, broken where a line is empty."""
    piece = []
    for line in lines:
        if not line:
            if piece:
                yield piece
            piece = []
        else:
            piece.append([float(v) for v in line.split()])
    if piece:
        yield piece


class _Work(pt.Work):
    """plot_tables' work folder, kept in memory: the series of each picture
    are drawn rather than written as a gnuplot script."""

    def __init__(self):
        super().__init__("")
        self.figures = {}

    def series(self, f, columns, style, title):
        return (f, style, title)

    def picture(self, name, title, xlabel, ylabel, series):
        import matplotlib.pyplot as plt

        fig, ax = plt.subplots(figsize=(8, 6))
        for f, style, label in series:
            s = _style(style)
            first = True
            for piece in _pieces(self.data.get(f, [])):
                cols = list(zip(*piece))
                lab = label if first else None
                first = False
                marker, filled = _POINTS.get(s["point"], ("o", True))
                if s["kind"] == "filledcurves":
                    ax.fill_between(cols[0], cols[1], cols[2], color=s["colour"], alpha=0.25, linewidth=0,
                                    hatch="//" if s["pattern"] else None, label=lab)
                elif s["kind"] == "lines":
                    ax.plot(cols[0], cols[1], color=s["colour"], linewidth=s["width"],
                            linestyle="--" if s["dashed"] else "-", label=lab)
                elif s["kind"] in ("points", "linespoints"):
                    ax.plot(cols[0], cols[1], color=s["colour"], linewidth=s["width"],
                            linestyle="-" if s["kind"] == "linespoints" else "none", marker=marker,
                            markersize=4 * s["size"], markerfacecolor=s["colour"] if filled else "none", label=lab)
                elif s["kind"] == "yerrorbars":
                    ax.errorbar(cols[0], cols[1], yerr=cols[2], fmt="none", ecolor=s["colour"],
                                elinewidth=s["width"], capsize=3, label=lab)
        ax.set_title(title, fontsize=9)
        ax.set_xlabel(xlabel)
        ax.set_ylabel(ylabel)
        ax.grid(True, alpha=0.4)
        ax.margins(x=0.03, y=0.05)
        ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.12), ncol=3, fontsize=8, frameon=False)
        fig.tight_layout()
        self.figures[name] = fig
        self.pictures.append(name)

    def finish(self):
        pass


def draw(program, csv, folder=None, formats=("png",)):
    prefix = program.lower()
    tables = {f"{prefix}-{name}.csv": text for name, text in csv.items()}
    w = _Work()
    said = io.StringIO()
    with contextlib.redirect_stdout(said):
        (pt.tavo30 if prefix == "tavo30" else pt.rgr)(tables, w)
    # A picture left out, and why, as plot.sh says it.
    for line in said.getvalue().splitlines():
        warnings.warn(line, UserWarning, stacklevel=3)
    if folder is not None:
        os.makedirs(folder, exist_ok=True)
        for name, fig in w.figures.items():
            for fmt in formats:
                fig.savefig(os.path.join(folder, f"{name}.{fmt}"), dpi=100)
    return w.figures
