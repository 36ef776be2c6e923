#!/usr/bin/python3
"""The command line of mistbank-render: exit codes and the messages beside them, the settings' ranges, the
files it writes (sRGB PNGs, to standard output too), contact sheets, strips, and Ctrl-C.

  mistbank_render_cli.py [--emulator RUNNER] TOOL MODULE MISBEHAVING_MODULE FOREIGN_MODULE

TOOL is the built mistbank-render, run through RUNNER when given (Wine for the Windows build); MODULE the
built vx_mistbank.p; MISBEHAVING_MODULE one that breaks the host's contract; FOREIGN_MODULE one with a
wrong magic number.
"""

import argparse
import concurrent.futures
import io
import os
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image  # Debian's python3-pil

OK, MODULE_FAILURE, BAD_INPUT, INTERRUPTED = 0, 1, 2, 130


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emulator")
    parser.add_argument("tool")
    parser.add_argument("module")
    parser.add_argument("misbehaving")
    parser.add_argument("foreign")
    args = parser.parse_args()
    runner = [args.emulator] if args.emulator else []
    failures = 0

    def fail(text):
        nonlocal failures
        failures += 1
        print("FAIL", text)

    with tempfile.TemporaryDirectory() as scratch:
        def path(name):
            return os.path.join(scratch, name)

        def scene(name, text):
            with open(path(name), "w") as file:
                file.write(text)
            return path(name)

        with open(path("notes.p"), "w") as notes:
            notes.write("Not a module: a text file named like one.\n")
        small = ["--width", "32", "--height", "18", "-j", "2"]
        m = args.module
        cases = [
            # arguments, exit code, text in standard error (or standard output for --help)
            (["--help"], OK, "Exit codes (those of mistbank-inspect too):"),
            (["--help"], OK, "the camera stands 2\nunits above the floor"),
            (["--help"], OK, "below 0 the plug-in adds no fog at all"),
            ([], BAD_INPUT, "MODULE_FILE is required"),
            ([m, "--bogus"], BAD_INPUT, "--bogus"),
            ([path("missing.p")], BAD_INPUT, "missing.p"),
            ([path("notes.p")], BAD_INPUT, "not a module file for this system"),
            ([args.foreign], BAD_INPUT, "magic number is 0x19941204"),
            ([args.misbehaving, "-o", path("bad.png")] + small, MODULE_FAILURE, "broke the host's contract"),
            ([m, "--scene", path("missing.toml")], BAD_INPUT, "missing.toml: cannot be read"),
            ([m, "--scene", scene("malformed.toml", "width = 10\n[fog\n")], BAD_INPUT, "line 2"),
            ([m, "--scene", scene("unknown.toml", "[fog]\nfalof = 2\n")], BAD_INPUT, "fog.falof: unknown setting"),
            ([m, "--scene", scene("kind.toml", "[fog]\ncolor = 1\n")], BAD_INPUT, "fog.color: must be three"),
            ([m, "--width", "-5"], BAD_INPUT, "width: must be a positive number of pixels, got -5"),
            ([m, "--height", "0"], BAD_INPUT, "height: must be a positive"),
            ([m, "--width", "wide"], BAD_INPUT, "--width"),
            ([m, "--color", "1,2"], BAD_INPUT, "--color: needs three numbers"),
            ([m, "--fov", "180"], BAD_INPUT, "fov: must lie between 0 and 180"),
            ([m, "--threads", "-1"], BAD_INPUT, "--threads: must be 0"),
            ([m, "--frames", "0,3", "-o", path("film.png")], BAD_INPUT, "--output: a run of frames needs a '#'"),
            ([m, "-o", path("no/such/folder/a.png")], BAD_INPUT, "--output: the folder"),
            ([m, "-o", scratch], BAD_INPUT, "is a folder; name the PNG file"),
            ([m, "--scene", scratch], BAD_INPUT, "is a folder"),
            ([m, "--columns", "density=1,2"], BAD_INPUT, "--columns: expected falloff="),
            ([m, "--columns", "falloff=1,x"], BAD_INPUT, "--columns: \"x\" is not a number"),
            ([m, "--columns", "color=1/1,1/1/1"], BAD_INPUT, "--columns: each colour is R/G/B"),
            ([m, "--rows", "exponent=1,2"], BAD_INPUT, "--rows requires --columns"),
            ([m, "--columns", "falloff=1,2", "--rows", "falloff=3,4"], BAD_INPUT, "--rows: sweeps falloff again"),
            ([m, "--columns", "falloff=1,2", "--frames", "0,1", "-o", path("sheet.png")], BAD_INPUT,
             "--output: a run of frames needs a '#'"),
            ([m, "--strip", "3", "--columns", "falloff=1,2"], BAD_INPUT, "--strip: a strip shows frames"),
            ([m, "--strip", "4", "--frames", "0,2"], BAD_INPUT, "--strip: must lie between 1 and the number"),
            # Ranges the help states are enforced.
            ([m, "--color", "2,0.5,0.5"], BAD_INPUT, "fog.color: each of R, G, B must lie between 0 and 1"),
            ([m, "--color", "-1,0.5,0.5"], BAD_INPUT, "fog.color: each of R, G, B must lie between 0 and 1"),
            ([m, "--samples", "0"], BAD_INPUT, "samples: must lie between 1 and 256"),
            ([m, "--samples", "257"], BAD_INPUT, "samples: must lie between 1 and 256"),
            ([m, "--sun-direction", "1,0,0"], BAD_INPUT, "sun.direction: must point above the horizon"),
            ([m, "--sun-color", "1,-1,1"], BAD_INPUT, "sun.color: must be three finite numbers of 0 or more"),
            ([m, "--gap", "65"], BAD_INPUT, "--gap: must lie between 0 and 64"),
            ([m, "--scene", scene("object.toml", "[[objects]]\nshape = \"sphere\"\nat = [0, 0]\ncolor = [1.5, 0, 0]\n")],
             BAD_INPUT, "objects.color: each of R, G, B must lie between 0 and 1"),
            ([m, "-o", "-", "--frames", "0,2"] + small, BAD_INPUT, "--output: standard output takes one picture"),
            ([m, "-o", path("one.png")] + small, OK, "wrote " + path("one.png")),
            ([m, "-o", path("quiet.png"), "--quiet"] + small, OK, ""),
            ([m, "-o", path("film_##.png"), "--frames", "0,2"] + small, OK, "done: 3 frames"),
            ([m, "-o", path("sheet.png"), "--columns", "falloff=1,2,4", "--rows", "exponent=1,2", "--gap", "3"]
             + small, OK, "wrote the contact sheet"),
            ([m, "-o", path("colors_#.png"), "--columns", "color=1/1/1,0.9/0.8/0.6", "--frames", "0,1"] + small, OK,
             "done: 2 contact sheets"),
            ([m, "-o", path("strip.png"), "--strip", "3", "--frames", "0,24", "--scene",
              scene("keyed.toml", "[fog]\nfalloff = [{time = 0, value = 1}, {time = 1, value = 4}]\n")] + small, OK,
             "wrote the strip"),
            ([m, "--samples", "1", "--no-sun", "-o", path("plain.png")] + small, OK, "wrote"),
            ([m, "--linear", "-o", path("linear.png")] + small, OK, "wrote"),
        ]
        # In parallel: under Wine each start takes seconds.
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            results = list(pool.map(
                lambda case: subprocess.run(runner + [args.tool] + case[0], capture_output=True, text=True), cases))
        for (arguments, code, text), result in zip(cases, results):
            shown = " ".join(os.path.basename(a) for a in arguments) or "(no arguments)"
            output = result.stdout if arguments == ["--help"] else result.stderr
            if result.returncode != code or text not in output:
                fail(f"{shown}: exit {result.returncode} (expected {code}), expected {text!r} in:\n{output}")
            else:
                print(f"ok   {shown}: exit {code}")
            if "--quiet" in arguments and result.stderr:
                fail(f"{shown}: printed {result.stderr!r} though quiet")

        # What the successful runs wrote, sRGB PNGs all, and nothing under a temporary name. A sheet or a
        # strip is its grid of cells with room for its titles above and, for rows, beside it.
        grid = lambda columns, rows, gap: (columns * 32 + (columns + 1) * gap, rows * 18 + (rows + 1) * gap)
        pictures = {"one.png": (32, 18), "quiet.png": (32, 18), "film_00.png": (32, 18), "film_01.png": (32, 18),
                    "film_02.png": (32, 18), "plain.png": (32, 18)}
        titled = {"sheet.png": grid(3, 2, 3), "colors_0.png": grid(2, 1, 2), "colors_1.png": grid(2, 1, 2),
                  "strip.png": grid(3, 1, 2)}
        for name, size in list(pictures.items()) + list(titled.items()):
            if not os.path.exists(path(name)):
                fail(f"{name} was not written")
                continue
            with Image.open(path(name)) as picture:
                fits = (picture.size == size if name in pictures
                        else picture.size[0] >= size[0] and picture.size[1] > size[1])
                if not fits or picture.mode != "RGB" or picture.info.get("srgb") != 0:
                    fail(f"{name} is {picture.mode} {picture.size} sRGB {picture.info.get('srgb')}, expected an "
                         f"RGB sRGB picture of {'' if name in pictures else 'at least '}{size}")
        # For compositing: sixteen linear bits a channel, marked gamma 1 rather than sRGB.
        with open(path("linear.png"), "rb") as linear:
            header = linear.read(33)
        with Image.open(path("linear.png")) as picture:
            marks = (header[24], picture.info.get("gamma"), picture.info.get("srgb"))
        if marks != (16, 1.0, None):
            fail(f"linear.png: bit depth, gamma and sRGB {marks}, expected (16, 1.0, None)")

        if os.path.exists(path("colors.png")) or os.path.exists(path("sheet_0.png")):
            fail("a refused sheet was written")

        # -o - writes the PNG to standard output, and nothing else there.
        result = subprocess.run(runner + [args.tool, m, "-o", "-", "--quiet"] + small, capture_output=True)
        try:
            with Image.open(io.BytesIO(result.stdout)) as picture:
                streamed = (picture.size, picture.info.get("srgb"))
        except OSError as error:
            streamed = str(error)
        if result.returncode != OK or streamed != ((32, 18), 0) or result.stderr:
            fail(f"-o -: exit {result.returncode}, read back {streamed}, standard error {result.stderr!r}")
        else:
            print("ok   -o -: a 32x18 sRGB PNG on standard output")

        leftovers = [n for n in os.listdir(scratch) if n.endswith(".partial") or n == "bad.png"]
        if leftovers:
            fail(f"files left behind: {leftovers}")

        if not runner:
            failures += check_interrupt(args.tool, m, path("big.png"))
    return 1 if failures else 0


def catches_interrupt(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)))
    except OSError:
        pass
    return False


def check_interrupt(tool, module, output):
    """Ctrl-C in the middle of a frame: the render threads stop, the file under the final name stays as it
    was, and nothing is left under a temporary name."""
    with open(output, "w") as old:
        old.write("the picture of an earlier run")
    render = subprocess.Popen([tool, module, "-o", output, "--width", "4000", "--height", "3000", "-j", "2"],
                              stderr=subprocess.PIPE, text=True)
    # Once the renderer catches Ctrl-C (Linux shows it in /proc), it is past its start and rendering.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and render.poll() is None and not catches_interrupt(render.pid):
        time.sleep(0.01)
    time.sleep(0.1)
    render.send_signal(signal.SIGINT)
    try:
        _, errors = render.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        render.kill()
        print("FAIL Ctrl-C: the render did not stop within a minute")
        return 1
    with open(output, "rb") as kept:
        untouched = kept.read() == b"the picture of an earlier run"
    partial = os.path.exists(output + ".partial")
    if render.returncode != INTERRUPTED or "interrupted" not in errors or not untouched or partial:
        print(f"FAIL Ctrl-C: exit {render.returncode} (expected {INTERRUPTED}), final file untouched: {untouched}, "
              f"partial file left: {partial}, standard error:\n{errors}")
        return 1
    print(f"ok   Ctrl-C: exit {INTERRUPTED}, nothing written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
