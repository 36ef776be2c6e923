#!/usr/bin/python3
"""The user guide's pictures, from the settings recorded in docs/pictures/pictures.list.

  mistbank_pictures.py make  TOOL MODULE [--emulator RUNNER] [--threads N]
  mistbank_pictures.py check TOOL MODULE [--emulator RUNNER] [--threads N] [--tolerance LEVELS --share FRACTION]

make renders every picture into docs/pictures with mistbank-render (TOOL) through MODULE. check renders them
into a scratch folder and compares each with the committed one, pixel by pixel: it prints how many pixels
differ and by how much, and fails when any differs (or, with a tolerance, when a channel differs by more
than LEVELS of 255 or more than FRACTION of the pixels differ at all). The committed pictures are made by
the native build; the other builds' renderers and module files are held to a tolerance.
"""

import argparse
import concurrent.futures
import os
import shlex
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops  # Debian's python3-pil

PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "pictures")


def recorded_settings():
    with open(os.path.join(PICTURES, "pictures.list")) as listing:
        for line in listing:
            line = line.strip()
            if line and not line.startswith("#"):
                name, *arguments = shlex.split(line)
                yield name, arguments


def render(runner, tool, module, threads, name, arguments, folder):
    command = (runner + [os.path.abspath(tool), os.path.abspath(module)] + arguments +
               ["-o", os.path.join(folder, name), "--quiet", "--threads", str(threads)])
    result = subprocess.run(command, cwd=PICTURES, capture_output=True, text=True)
    return name, result


def difference(committed, fresh):
    """(pixels that differ, their share, the largest difference of a channel)."""
    with Image.open(committed) as a, Image.open(fresh) as b:
        if a.size != b.size or a.mode != b.mode:
            return None
        delta = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
        channels = delta.split()
        largest = max(channel.getextrema()[1] for channel in channels)
        # A pixel differs when any channel does.
        mask = ImageChops.lighter(ImageChops.lighter(channels[0], channels[1]), channels[2]).point(
            lambda v: 255 if v else 0)
        differing = mask.histogram()[255]
        return differing, differing / (a.size[0] * a.size[1]), largest


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("make", "check"))
    parser.add_argument("tool")
    parser.add_argument("module")
    parser.add_argument("--emulator")
    parser.add_argument("--tolerance", type=int, default=0)
    parser.add_argument("--share", type=float, default=0.0)
    parser.add_argument("--threads", type=int, default=0, help="render threads of each picture; 0: every core")
    args = parser.parse_args()
    runner = [args.emulator] if args.emulator else []

    with tempfile.TemporaryDirectory() as scratch:
        folder = PICTURES if args.mode == "make" else scratch
        settings = list(recorded_settings())
        # A few at a time: each render uses every core already.
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda s: render(runner, args.tool, args.module, args.threads, s[0], s[1], folder), settings))
        failures = 0
        total_pixels = total_differing = 0
        for name, result in results:
            if result.returncode != 0:
                failures += 1
                print(f"FAIL {name}: mistbank-render exit {result.returncode}:\n{result.stderr}")
                continue
            if args.mode == "make":
                print(f"made {name}")
                continue
            committed = os.path.join(PICTURES, name)
            if not os.path.exists(committed):
                failures += 1
                print(f"FAIL {name}: no committed picture; run scripts/make_pictures.sh")
                continue
            found = difference(committed, os.path.join(scratch, name))
            if found is None:
                failures += 1
                print(f"FAIL {name}: the committed picture's size differs from its settings'; run "
                      "scripts/make_pictures.sh")
                continue
            differing, share, largest = found
            with Image.open(committed) as picture:
                total_pixels += picture.size[0] * picture.size[1]
            total_differing += differing
            stale = largest > args.tolerance or share > args.share
            print(f"{'FAIL' if stale else 'ok  '} {name}: {differing} pixels differ ({share:.4%}), "
                  f"by at most {largest}/255")
            if stale:
                failures += 1
        if args.mode == "check":
            print(f"all pictures: {total_differing} of {total_pixels} pixels differ")
            if failures:
                print("A committed picture no longer matches its recorded settings: run scripts/make_pictures.sh "
                      "and look at the pictures before committing them.")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
