#!/usr/bin/python3
"""The user guide's pictures, from the settings recorded in docs/pictures/pictures.list.

  mistbank_pictures.py make  TOOL MODULE [--emulator RUNNER] [--threads N]
  mistbank_pictures.py check TOOL MODULE [--emulator RUNNER] [--threads N] [--only NAME...]

make renders every picture into docs/pictures with mistbank-render (TOOL) through MODULE. check renders them
into a scratch folder and compares each with the committed one byte for byte, and fails when one differs,
printing how many pixels differ and by how much. The committed pictures are made by the native build; every
build's renderer and module file must make the same files: the fog's arithmetic, the renderer's sampling,
shading and sRGB encoding and the labels' font are the same bits on every target. --only checks the named
pictures alone (the sanitizers' builds, which render many times slower, check a few that take every path).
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
    parser.add_argument("--threads", type=int, default=0, help="render threads of each picture; 0: every core")
    parser.add_argument("--only", nargs="+", metavar="NAME", help="check: these pictures alone")
    args = parser.parse_args()
    runner = [args.emulator] if args.emulator else []

    with tempfile.TemporaryDirectory() as scratch:
        folder = PICTURES if args.mode == "make" else scratch
        settings = list(recorded_settings())
        if args.only:
            unknown = set(args.only) - {name for name, _ in settings}
            if unknown:
                print(f"FAIL no recorded settings for {sorted(unknown)}")
                return 1
            settings = [(name, arguments) for name, arguments in settings if name in args.only]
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
            with open(committed, "rb") as a, open(os.path.join(scratch, name), "rb") as b:
                if a.read() == b.read():
                    with Image.open(committed) as picture:
                        total_pixels += picture.size[0] * picture.size[1]
                    print(f"ok   {name}: the same bytes")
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
            print(f"FAIL {name}: the file differs; {differing} pixels differ ({share:.4%}), by at most {largest}/255")
            failures += 1
        if args.mode == "check":
            print(f"all pictures: {total_differing} of {total_pixels} pixels differ")
            if failures:
                print("A committed picture no longer matches its recorded settings: run scripts/make_pictures.sh "
                      "and look at the pictures before committing them.")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
