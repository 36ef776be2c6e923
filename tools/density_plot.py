#!/usr/bin/python3
"""The user guide's plots: the fog's density against height (docs/pictures/density.png), and how high a
mist hides things seen from eye height (docs/pictures/hidden-height.png).

  density_plot.py make            writes the plots into docs/pictures
  density_plot.py check           draws them afresh and compares them with the committed ones, pixel by pixel

The density law is (Falloff·h)^(−Exponent); the first plot shows it at the default Falloff for a few
exponents, with the visibility of a level ray (ln 20 / density: where it keeps 5 %) on the top axis. The
second draws, for each row of the guide's table "half hidden up to", the height above the floor below which
a thing at a distance along the floor keeps less than half of itself, from the closed form of the depth
along a straight ray, with the table's cells (which the tests check against the plug-in) as its points:
the lines and the points must meet. The same bytes on every run: the Agg backend, matplotlib's own
defaults, Debian's DejaVu Sans, and no software or date in the file.
"""

import math
import os
import re
import sys
import tempfile

import matplotlib
import numpy  # Debian's python3-numpy, which matplotlib needs

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  Debian's python3-matplotlib, after the backend is chosen
from PIL import Image, ImageChops  # noqa: E402  Debian's python3-pil

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
PICTURES = os.path.join(DOCS, "pictures")

FALLOFF = 2.0  # the plug-in's default
EXPONENTS = (1.05, 1.3, 2.0, 3.0)
VISIBILITY_DEPTH = math.log(20)  # a level ray keeps 5 %
CLEAR_AIR = 1000  # the guide's clear air: a level ray sees this far


def draw_density(path):
    matplotlib.rcdefaults()
    matplotlib.rcParams.update({"font.family": "DejaVu Sans", "font.size": 11, "svg.hashsalt": "vx_mistbank"})
    figure, axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    # Spaced evenly in the logarithm, so that every curve reaches the densest edge of the plot.
    heights = [1e-4 * (3.0 / 1e-4) ** (i / 600) for i in range(601)]
    for exponent in EXPONENTS:
        densities = [(FALLOFF * h) ** -exponent for h in heights]
        axes.plot(densities, heights, linewidth=2, label=f"Exponent {exponent:g}")
    axes.set_xscale("log")
    axes.set_xlim(1e-3, 1e3)
    axes.set_ylim(0, 3)
    axes.set_xlabel("density (optical depth per scene unit)")
    axes.set_ylabel("height above Ground Level (scene units)")
    axes.axvline(1, color="0.6", linewidth=1, linestyle="--")
    axes.axhline(1 / FALLOFF, color="0.6", linewidth=1, linestyle="--")
    axes.annotate(f"density 1 at 1 / Falloff = {1 / FALLOFF:g}", (1, 1 / FALLOFF), xytext=(6, 6),
                  textcoords="offset points", color="0.35")
    clear = VISIBILITY_DEPTH / CLEAR_AIR
    axes.axvspan(1e-3, clear, color="0.92", zorder=0)
    # The band is too narrow for its label: the label stands low down beside it, where no curve runs (below
    # 1 / Falloff every density is above 1), with an arrow into the band.
    axes.annotate("clear air: a level ray\nsees past 1000", xy=(math.sqrt(1e-3 * clear), 0.3),
                  xytext=(6e-3, 0.3), va="center", color="0.35",
                  arrowprops={"arrowstyle": "->", "color": "0.35"})
    # The axis is its own inverse; matplotlib also probes it at 0, which has no visibility.
    reciprocal = lambda x: VISIBILITY_DEPTH / numpy.maximum(x, 1e-300)  # noqa: E731
    top = axes.secondary_xaxis("top", functions=(reciprocal, reciprocal))
    top.set_xlabel("visibility of a level ray (scene units)")
    axes.legend(loc="upper right", title=f"Falloff {FALLOFF:g}")
    axes.grid(True, which="major", color="0.85", linewidth=0.8)
    figure.tight_layout()
    figure.savefig(path, format="png", metadata={"Software": None})
    plt.close(figure)


# ---- How high a mist hides: the guide's looks and its table of heights.

LOOKS_HEADER = "| Look | Falloff | Exponent | Fog Color | Ground Level (from the floor) |"
HIDDEN_MARKER = "<!-- half hidden up to: checked against the plug-in -->"


def number(text):
    return float(text.replace("\u2212", "-"))


def guide_tables(lines, is_header):
    """The rows (lists of cells) of every table whose header line is_header accepts."""
    tables = []
    for i, line in enumerate(lines):
        if is_header(i, line):
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append([cell.strip() for cell in row.strip().strip("|").split("|")])
            tables.append(([cell.strip() for cell in line.strip().strip("|").split("|")], rows))
    return tables


def guide_hidden_heights():
    """[(look, Falloff, Exponent, Ground Level from the floor, eye, [(distance, height)])] from the guide."""
    with open(os.path.join(DOCS, "user-guide.md"), encoding="utf-8") as guide:
        lines = guide.read().splitlines()
    looks = {}
    for _, rows in guide_tables(lines, lambda i, line: line == LOOKS_HEADER):
        for row in rows:
            looks[row[0]] = (number(row[1]), number(row[2]), number(row[4]))
    marked = guide_tables(lines, lambda i, line: i > 0 and lines[i - 1] == HIDDEN_MARKER)
    if not marked:
        raise SystemExit(f"density_plot.py: no table after {HIDDEN_MARKER!r} in the guide")
    header, rows = marked[0]
    distances = [float(re.sub(r"^at ", "", cell)) for cell in header[2:]]
    result = []
    for row in rows:
        falloff, exponent, ground = looks[row[0]]
        result.append((row[0], falloff, exponent, ground, number(row[1]),
                       list(zip(distances, [number(cell) for cell in row[2:]]))))
    return result


def view_depth(falloff, exponent, h0, h1, length):
    """The optical depth of a straight ray from the height h0 to h1 (above the Ground Level) over length."""
    if abs(h1 - h0) <= 1e-12 * max(h0, h1):
        return length * (falloff * h0) ** -exponent
    if exponent == 1:
        return length * math.log(h1 / h0) / (falloff * (h1 - h0))
    return (length * ((falloff * h0) ** (1 - exponent) - (falloff * h1) ** (1 - exponent)) /
            (falloff * (exponent - 1) * (h1 - h0)))


def hidden_height(falloff, exponent, ground, eye, distance, kept):
    """The height above the floor where a thing at distance along the floor keeps the share kept."""
    def share(height):
        return math.exp(-view_depth(falloff, exponent, eye - ground, height - ground,
                                    math.hypot(distance, eye - height)))
    low, high = ground + 1e-9, eye
    for _ in range(100):
        middle = (low + high) / 2
        low, high = (middle, high) if share(middle) < kept else (low, middle)
    return (low + high) / 2


def draw_hidden_height(path):
    matplotlib.rcdefaults()
    matplotlib.rcParams.update({"font.family": "DejaVu Sans", "font.size": 11, "svg.hashsalt": "vx_mistbank"})
    figure, axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    distances = [1 * 100 ** (i / 200) for i in range(201)]
    for index, (look, falloff, exponent, ground, eye, points) in enumerate(guide_hidden_heights()):
        colour = f"C{index}"
        half = [hidden_height(falloff, exponent, ground, eye, d, 0.5) for d in distances]
        axes.plot(distances, half, color=colour, linewidth=2, label=f"{look}, eye {eye:g} above the floor")
        axes.plot([d for d, _ in points], [h for _, h in points], "o", color=colour, markersize=5)
        for distance, height in points:
            # The table is printed to 0.01 and checked against the plug-in: the line must pass through it.
            drawn = hidden_height(falloff, exponent, ground, eye, distance, 0.5)
            if abs(drawn - height) > 0.005:
                raise SystemExit(f"density_plot.py: {look} from {eye:g} at {distance:g}: the guide's table says "
                                 f"{height:g}, the closed form {drawn:.4f}")
    axes.set_xscale("log")
    axes.set_xlim(1, 100)
    axes.set_ylim(0, 2.4)
    ticks = [1, 2, 5, 10, 20, 50, 100]
    axes.set_xticks(ticks, [f"{t:g}" for t in ticks])
    axes.set_xticks([], minor=True)
    axes.set_xlabel("distance along the floor (scene units)")
    axes.set_ylabel("height above the floor (scene units)")
    axes.set_title("Things stand half hidden up to the line (points: the guide's table)", fontsize=11)
    axes.legend(loc="upper left", fontsize=9)
    axes.grid(True, which="major", color="0.88", linewidth=0.8)
    figure.tight_layout()
    figure.savefig(path, format="png", metadata={"Software": None})
    plt.close(figure)


PLOTS = {"density.png": draw_density, "hidden-height.png": draw_hidden_height}


def check_one(name, draw):
    committed_path = os.path.join(PICTURES, name)
    with tempfile.TemporaryDirectory() as scratch:
        fresh = os.path.join(scratch, name)
        draw(fresh)
        if not os.path.exists(committed_path):
            print(f"FAIL {name}: no committed plot; run scripts/make_pictures.sh")
            return 1
        with open(committed_path, "rb") as committed, open(fresh, "rb") as drawn:
            if committed.read() == drawn.read():
                print(f"ok   {name}: the same bytes as the committed plot")
                return 0
        with Image.open(committed_path) as a, Image.open(fresh) as b:
            if a.size != b.size:
                print(f"FAIL {name}: {a.size} committed, {b.size} drawn; run scripts/make_pictures.sh")
                return 1
            delta = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
            box = delta.getbbox()
        if box:
            print(f"FAIL {name}: pixels differ within {box}; run scripts/make_pictures.sh and look at it")
            return 1
        print(f"FAIL {name}: the same pixels in other bytes (matplotlib's file layout changed); "
              "run scripts/make_pictures.sh")
        return 1


def main():
    if sys.argv[1:] == ["make"]:
        for name, draw in PLOTS.items():
            draw(os.path.join(PICTURES, name))
            print(f"made {name}")
        return 0
    if sys.argv[1:] == ["check"]:
        return max(check_one(name, draw) for name, draw in PLOTS.items())
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
