#!/usr/bin/python3
"""The user guide's plot of the fog's density against height, docs/pictures/density.png.

  density_plot.py make            writes the plot into docs/pictures
  density_plot.py check           draws it afresh and compares it with the committed one, pixel by pixel

The density law is (Falloff·h)^(−Exponent); the plot shows it at the default Falloff for a few exponents,
with the visibility of a level ray (ln 20 / density: where it keeps 5 %) on the top axis. The same bytes on
every run: the Agg backend, matplotlib's own defaults, Debian's DejaVu Sans, and no software or date in
the file.
"""

import math
import os
import sys
import tempfile

import matplotlib
import numpy  # Debian's python3-numpy, which matplotlib needs

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  Debian's python3-matplotlib, after the backend is chosen
from PIL import Image, ImageChops  # noqa: E402  Debian's python3-pil

PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "pictures", "density.png")

FALLOFF = 2.0  # the plug-in's default
EXPONENTS = (1.05, 1.3, 2.0, 3.0)
VISIBILITY_DEPTH = math.log(20)  # a level ray keeps 5 %
CLEAR_AIR = 1000  # the guide's clear air: a level ray sees this far


def draw(path):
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
    axes.text(1.2e-3, 2.85, "clear air:\nsees past 1000", va="top", color="0.35")
    # The axis is its own inverse; matplotlib also probes it at 0, which has no visibility.
    reciprocal = lambda x: VISIBILITY_DEPTH / numpy.maximum(x, 1e-300)  # noqa: E731
    top = axes.secondary_xaxis("top", functions=(reciprocal, reciprocal))
    top.set_xlabel("visibility of a level ray (scene units)")
    axes.legend(loc="upper right", title=f"Falloff {FALLOFF:g}")
    axes.grid(True, which="major", color="0.85", linewidth=0.8)
    figure.tight_layout()
    figure.savefig(path, format="png", metadata={"Software": None})
    plt.close(figure)


def check():
    with tempfile.TemporaryDirectory() as scratch:
        fresh = os.path.join(scratch, "density.png")
        draw(fresh)
        if not os.path.exists(PICTURE):
            print("FAIL density.png: no committed plot; run scripts/make_pictures.sh")
            return 1
        with open(PICTURE, "rb") as committed, open(fresh, "rb") as drawn:
            if committed.read() == drawn.read():
                print("ok   density.png: the same bytes as the committed plot")
                return 0
        with Image.open(PICTURE) as a, Image.open(fresh) as b:
            if a.size != b.size:
                print(f"FAIL density.png: {a.size} committed, {b.size} drawn; run scripts/make_pictures.sh")
                return 1
            delta = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
            box = delta.getbbox()
        if box:
            print(f"FAIL density.png: pixels differ within {box}; run scripts/make_pictures.sh and look at it")
            return 1
        print("FAIL density.png: the same pixels in other bytes (matplotlib's file layout changed); "
              "run scripts/make_pictures.sh")
        return 1


def main():
    if sys.argv[1:] == ["make"]:
        draw(PICTURE)
        print("made density.png")
        return 0
    if sys.argv[1:] == ["check"]:
        return check()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
