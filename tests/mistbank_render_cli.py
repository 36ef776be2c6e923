#!/usr/bin/python3
"""The command line of mistbank-render: exit codes and the messages beside them, the settings' ranges, the
files it writes (sRGB PNGs, to standard output too) and the files it refuses to touch, contact sheets,
strips, the module file it loads, signals, and running out of memory or threads.

  mistbank_render_cli.py [--emulator RUNNER] [--evaluate-breach MODULE] TOOL MODULE MISBEHAVING_MODULE
                         FOREIGN_MODULE

TOOL is the built mistbank-render, run through RUNNER when given (Wine for the Windows build); MODULE the
built vx_mistbank.p; MISBEHAVING_MODULE one that breaks the host's contract; FOREIGN_MODULE one with a
wrong magic number; --evaluate-breach one that breaks it in evaluate alone.
"""

import argparse
import concurrent.futures
import io
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from PIL import Image  # Debian's python3-pil

OK, MODULE_FAILURE, BAD_INPUT, OUT_OF_MEMORY, NO_THREAD, INTERRUPTED, TERMINATED = 0, 1, 2, 3, 4, 130, 143
# A run that hangs (a frame counter that wraps renders for ever) fails rather than stalls the suite.
RUN_TIMEOUT = 300


def run(command, **options):
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT, **options)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(command, "timeout", "", f"still running after {RUN_TIMEOUT} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emulator")
    parser.add_argument("--evaluate-breach")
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
            with open(path(name), "wb") as file:
                file.write(text.encode() if isinstance(text, str) else text)
            return path(name)

        with open(path("notes.p"), "w") as notes:
            notes.write("Not a module: a text file named like one.\n")
        small = ["--width", "32", "--height", "18", "-j", "2"]
        m = args.module
        with open(m, "rb") as module, open(path("cut.p"), "wb") as cut:
            cut.write(module.read(4096))
        # Folders a number only in a folder's name would lead through to one file for every frame.
        os.mkdir(path("take_0"))
        os.mkdir(path("take_1"))
        os.mkfifo(path("pipe.png"))
        long_frames = "long_" + "#" * 32 + ".png"
        cases = [
            # arguments, exit code, text in standard error (or standard output for --help)
            (["--help"], OK, "Exit codes (those of mistbank-inspect too):"),
            (["--help"], OK, "the camera stands 2\nunits above the floor"),
            (["--help"], OK, "below 0 the fog is gone, but a ray that reaches the Ground\n"
                             "                Level still ends in the Fog Color"),
            (["--help"], OK, "  Ground Level  the height where the density has no bound"),
            (["--help"], OK, "  frames  at most 2^30 (1,073,741,824) before or after frame 0"),
            (["--help"], OK, "  --width PIXELS                picture width in pixels (default 480)"),
            (["--help"], OK, "  MODULE_FILE                   the plug-in file, vx_mistbank.p (required)"),
            ([], BAD_INPUT, "MODULE_FILE is required"),
            ([m, "--bogus"], BAD_INPUT, "--bogus"),
            ([path("missing.p")], BAD_INPUT, "missing.p"),
            ([path("notes.p")], BAD_INPUT, "not a module file for this system"),
            ([args.foreign], BAD_INPUT, "magic number is 0x19941204"),
            ([args.misbehaving, "-o", path("bad.png")] + small, MODULE_FAILURE,
             "the plug-in did something a LightWave plug-in must not do, during its activation:"),
            ([m, "--scene", path("missing.toml")], BAD_INPUT, "missing.toml: cannot be read"),
            ([m, "--scene", scene("malformed.toml", "width = 10\n[fog\n")], BAD_INPUT, "line 2"),
            ([m, "--scene", scene("unknown.toml", "[fog]\nfalof = 2\n")], BAD_INPUT, "fog.falof: unknown setting"),
            ([m, "--scene", scene("kind.toml", "[fog]\ncolor = 1\n")], BAD_INPUT, "fog.color: must be three"),
            ([m, "--width", "-5"], BAD_INPUT, "width: must be a positive number of pixels, got -5"),
            ([m, "--height", "0"], BAD_INPUT, "height: must be a positive"),
            ([m, "--width", "wide"], BAD_INPUT, "--width"),
            ([m, "--color", "1,2"], BAD_INPUT, "--color: needs three numbers"),
            # A decimal comma gets a hint; a cell changes one setting.
            ([m, "--falloff", "0,5"], BAD_INPUT, "--falloff: \"0,5\" is not a number; decimals take a point: 0.5"),
            ([m, "--fov", "wide"], BAD_INPUT, "--fov: \"wide\" is not a number\n"),
            ([m, "--cells", "falloff=1,exponent=3"], BAD_INPUT,
             "--cells: \"falloff=1,exponent=3\": a cell changes one setting; separate cells with ';'"),
            # The need and the limit told apart.
            ([m, "--width", "1914", "--height", "1914", "--memory-limit", "0.2"], BAD_INPUT,
             "needs about 0.21 GB of memory, more than the limit of 0.2 GB"),
            # The whole range of frames in a strip: the count of frames does not fit an int.
            ([m, "--frames=-1073741824,1073741824", "--strip", "2", "--samples", "1", "-o", path("range.png")] + small,
             OK, "wrote the strip"),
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
            # The module file: one cut short is refused before it is mapped (Windows' loader refuses it
            # itself).
            ([path("cut.p")] + small, BAD_INPUT,
             "not a module file for this system" if runner else "cut.p: damaged module file"),
            # Frames: the command line keeps the scene files' bounds, so the counter cannot wrap; any run
            # of '#' numbers every frame in full; a number only in a folder's name is refused.
            ([m, "--frames", "2147483640,2147483647", "-o", path("wrap_#.png")] + small, BAD_INPUT,
             "frames: must lie between -1073741824 and 1073741824, got 2147483640"),
            ([m, "--frames", "7,10", "-o", path(long_frames)] + small, OK, "done: 4 frames"),
            ([m, "--frames", "0,1", "-o", os.path.join(path("take_#"), "..", "same.png")] + small, BAD_INPUT,
             "--output: a run of frames needs a '#' in the file name"),
            # Only a plain file is replaced.
            ([m, "-o", path("pipe.png")] + small, BAD_INPUT,
             "pipe.png cannot be examined" if runner else "pipe.png is a FIFO, not a plain file"),
            # More memory than the limit is refused before rendering: 24 cells of 2000x2000.
            ([m, "-o", path("huge.png"), "--columns", "falloff=1,2,3,4,5,6", "--rows", "exponent=1,2,3,4",
              "--width", "2000", "--height", "2000", "--memory-limit", "4"], BAD_INPUT,
             "--memory-limit: this render needs about 4.7 GB of memory, more than the limit of 4 GB"),
            ([m, "--memory-limit", "0"], BAD_INPUT, "--memory-limit: must be a positive number"),
            # What the TOML reader mishandled is refused before it reads.
            ([m, "--scene", scene("dot_header.toml", "[.a]\n")], BAD_INPUT,
             "line 1: a table header must start with a name"),
            ([m, "--scene", scene("u_fefe.toml", b"a\xef\xbb\xbe = 1\n")], BAD_INPUT,
             "line 1: the character U+FEFE stands outside a string or comment"),
        ]
        if args.evaluate_breach:
            cases.append(([args.evaluate_breach, "-o", path("breach.png")] + small, MODULE_FAILURE,
                          "the plug-in did something a LightWave plug-in must not do, during evaluate:\n"
                          "  HostVolumeAccess: sampleSink called 2 times during one evaluation"))
        if runner:
            cases.append(([m, "-o", "NUL"] + small, BAD_INPUT, "NUL is a device, not a plain file"))
        elif os.geteuid() == 0:
            # A device of its own (the null device's numbers) rather than one of the system's.
            os.mknod(path("device.png"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            cases.append(([m, "-o", path("device.png")] + small, BAD_INPUT, "device.png is a device"))
        # The help in words: nothing of the parser's own, and every default said one way.
        help_text = run(runner + [args.tool, "--help"]).stdout
        options = help_text[help_text.index("Options:"):help_text.index("The fog's settings")]
        for word in ("TEXT", "REQUIRED", "Needs:", "Excludes:", "FLOAT", "INT", "=4", "=mistbank"):
            if word in options:
                fail(f"--help says {word!r}")
        for default in ("(480)", "(270)", "(16)", "(45)", "(24)"):
            if default in options:
                fail(f"--help shows the default {default} without saying 'default'")
        # The useful ranges --help gives are the guide's own (its settings table).
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "user-guide.md"),
                  encoding="utf-8") as guide:
            table = guide.read()
        flat_help = " ".join(help_text.split())
        for setting in ("Falloff", "Exponent"):
            row = re.search(rf"^\| {setting} \|.*\| about ([\d.]+ to [\d.]+)", table, re.M)
            if not row or f"useful from about {row.group(1)}" not in flat_help:
                fail(f"--help's useful {setting} is not the guide's {row.group(1) if row else '(no row)'}")
        # In parallel: under Wine each start takes seconds.
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            results = list(pool.map(lambda case: run(runner + [args.tool] + case[0]), cases))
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
        if os.path.exists(path("breach.png")):
            fail("breach.png: written though the plug-in broke the rules")
        pictures = {"one.png": (32, 18), "quiet.png": (32, 18), "film_00.png": (32, 18), "film_01.png": (32, 18),
                    "film_02.png": (32, 18), "plain.png": (32, 18)}
        titled = {"sheet.png": grid(3, 2, 3), "colors_0.png": grid(2, 1, 2), "colors_1.png": grid(2, 1, 2),
                  "strip.png": grid(3, 1, 2), "range.png": grid(2, 1, 2)}
        for frame in range(7, 11):
            pictures[long_frames.replace("#" * 32, f"{frame:032d}")] = (32, 18)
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

        leftovers = [n for n in os.listdir(scratch) if n.endswith(".partial") or n in ("bad.png", "same.png")]
        if leftovers:
            fail(f"files left behind: {leftovers}")
        if not stat.S_ISFIFO(os.lstat(path("pipe.png")).st_mode):
            fail("pipe.png: the FIFO was replaced")
        if os.path.exists(path("device.png")) and not stat.S_ISCHR(os.lstat(path("device.png")).st_mode):
            fail("device.png: the device was replaced")

        failures += check_falloff_below_zero(runner, args.tool, m, scratch)
        failures += check_plugin_defaults(runner, args.tool, m, help_text, scratch)
        failures += check_planted_partial_link(runner, args.tool, m, scratch)
        failures += check_concurrent_renders(runner, args.tool, m, scratch)
        failures += check_planted_module(runner, args.tool, m, args.foreign, scratch)
        if not runner:
            for case in STOP_CASES:
                failures += check_stop(args.tool, m, scratch, *case)
            if sanitized(args.tool):
                print("skip out of memory and threads: the sanitizers' allocators abort instead of failing")
            else:
                failures += check_out_of_memory(args.tool, m, scratch)
                failures += check_no_threads(args.tool, m, scratch)
    return 1 if failures else 0


def report(what, result, code, text):
    if result.returncode != code or text not in result.stderr:
        print(f"FAIL {what}: exit {result.returncode} (expected {code}), expected {text!r} in:\n{result.stderr}")
        return 1
    print(f"ok   {what}: exit {code}")
    return 0


def is_png_of(file_name, size):
    try:
        with Image.open(file_name) as picture:
            return picture.size == size and picture.mode == "RGB"
    except OSError:
        return False


def check_plugin_defaults(runner, tool, module, help_text, scratch):
    """The plug-in's defaults as --help states them are the module's: a picture with each set to its stated
    default is the picture with none set, byte for byte."""
    stated = []
    for option in ("--falloff", "--exponent", "--color", "--ground-level"):
        found = re.search(r"^\s*" + option + r" \S+\s+[^\n]*\(the plug-in's default ([-\d.,]+)\)$", help_text,
                          re.MULTILINE)
        if not found:
            print(f"FAIL --help states no plug-in default for {option}")
            return 1
        stated += [option, found.group(1)]
    pictures = [os.path.join(scratch, name) for name in ("unset.png", "stated.png")]
    small = ["--width", "32", "--height", "18", "--samples", "1", "-q"]
    results = [run(runner + [tool, module, "-o", pictures[0]] + small),
               run(runner + [tool, module, "-o", pictures[1]] + small + stated)]
    contents = []
    for picture in pictures:
        with open(picture, "rb") if os.path.exists(picture) else io.BytesIO() as file:
            contents.append(file.read())
        if os.path.exists(picture):
            os.remove(picture)
    if [r.returncode for r in results] != [OK, OK] or not contents[0] or contents[0] != contents[1]:
        print(f"FAIL the plug-in's defaults {' '.join(stated)}: exits {[r.returncode for r in results]}, "
              f"the pictures {'match' if contents[0] == contents[1] else 'differ'}")
        return 1
    print(f"ok   the plug-in's defaults as --help states them: {' '.join(stated)}")
    return 0


def check_falloff_below_zero(runner, tool, module, scratch):
    """What --help says of a Falloff below 0: the fog is gone, and the sky shows; a floor at the Ground
    Level, or a camera below it, still shows the Fog Color itself (linear 0.2, 0.5, 0.8: 51, 128, 204 in
    the top eight of sixteen bits)."""
    failures = 0
    color = (51, 128, 204)
    for what, arguments, floor_is_fog, sky_is_fog in (
            ("a floor at the Ground Level", ["--floor", "0"], True, False),
            ("a camera below the Ground Level", ["--ground-level", "4"], True, True)):
        picture = os.path.join(scratch, "below_zero.png")
        result = run(runner + [tool, module, "-o", picture, "--falloff", "-1", "--color", "0.2,0.5,0.8", "--linear",
                               "--samples", "1", "--no-sun", "--width", "32", "--height", "18", "-q"] + arguments)
        try:
            with Image.open(picture) as image:
                floor, sky = image.getpixel((16, 17)), image.getpixel((16, 0))
        except OSError as error:
            floor = sky = str(error)
        if result.returncode != OK or (floor == color) != floor_is_fog or (sky == color) != sky_is_fog:
            print(f"FAIL Falloff -1, {what}: exit {result.returncode}, floor {floor}, sky {sky}, Fog Color {color}")
            failures += 1
        else:
            print(f"ok   Falloff -1, {what}: floor {floor}, sky {sky}")
        if os.path.exists(picture):
            os.remove(picture)
    return failures


def temporaries(folder):
    """What a picture's write left under a temporary name: hidden names, and names ending in .partial."""
    return [n for n in os.listdir(folder) if n.startswith(".") or n.endswith(".partial")]


def check_planted_partial_link(runner, tool, module, scratch):
    """A link planted where a temporary file might go is never written through."""
    target = os.path.join(scratch, "planted.png")
    victim = os.path.join(scratch, "victim.txt")
    with open(victim, "w") as file:
        file.write("not the renderer's")
    os.symlink(victim, target + ".partial")
    result = run(runner + [tool, module, "-o", target, "--width", "32", "--height", "18", "-q"])
    with open(victim, "rb") as file:
        untouched = file.read() == b"not the renderer's"
    # The later checks look for what a render leaves under a temporary name: not this one, planted here.
    os.remove(target + ".partial")
    if result.returncode != OK or not untouched or not is_png_of(target, (32, 18)):
        print(f"FAIL planted link: exit {result.returncode}, victim untouched: {untouched}, {result.stderr}")
        return 1
    print("ok   planted link: not followed")
    return 0


def check_concurrent_renders(runner, tool, module, scratch):
    """Renders to one picture at the same time all succeed, and one of them stands there whole."""
    target = os.path.join(scratch, "shared.png")
    # One sample a pixel: what is checked is the writes, and the sanitizers' builds render slowly.
    command = runner + [tool, module, "-o", target, "--width", "640", "--height", "360", "--samples", "1", "-j", "2",
                        "-q"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda _: run(command), range(4)))
    codes = [r.returncode for r in results]
    leftovers = temporaries(scratch)
    if codes != [OK] * 4 or not is_png_of(target, (640, 360)) or leftovers:
        print(f"FAIL concurrent renders: exits {codes}, left behind {leftovers}, "
              f"{' '.join(r.stderr for r in results)}")
        return 1
    print("ok   concurrent renders: all four wrote the picture")
    return 0


def check_planted_module(runner, tool, module, foreign, scratch):
    """A module file of the same name beside the program is not the one loaded: the one named is."""
    programs, work = os.path.join(scratch, "programs"), os.path.join(scratch, "work")
    os.mkdir(programs)
    os.mkdir(work)
    copied_tool = shutil.copy(tool, programs)
    shutil.copy(foreign, os.path.join(programs, "vx_mistbank.p"))
    shutil.copy(module, os.path.join(work, "vx_mistbank.p"))
    result = run(runner + [copied_tool, "vx_mistbank.p", "-o", "beside.png", "--width", "32", "--height", "18",
                           "-q"], cwd=work)
    return report("module planted beside the program", result, OK, "")


STOP_CASES = [
    # what, signal, whether it comes while the picture is encoded rather than rendered, exit code, message
    ("Ctrl-C while rendering", signal.SIGINT, False, INTERRUPTED, "interrupted"),
    ("SIGTERM while rendering", signal.SIGTERM, False, TERMINATED, "terminated"),
    ("Ctrl-C while encoding", signal.SIGINT, True, INTERRUPTED, "interrupted"),
]


def thread_names(pid):
    names = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                names.append(comm.read().strip())
    except OSError:
        pass
    return names


def check_stop(tool, module, scratch, what, signal_number, while_encoding, code, message):
    """A signal in the middle of a frame or of its encoding: the render stops with the signal's exit code,
    the file under the final name stays as it was, and nothing is left under a temporary name."""
    output = os.path.join(scratch, "stopped.png")
    with open(output, "w") as old:
        old.write("the picture of an earlier run")
    # A picture large enough that its encoding lasts; one sample a pixel gets there soon, even in the
    # sanitizers' builds.
    size = (["--width", "2400", "--height", "1800", "--samples", "1"] if while_encoding
            else ["--width", "4000", "--height", "3000"])
    render = subprocess.Popen([tool, module, "-o", output, "-j", "2"] + size, stderr=subprocess.PIPE, text=True)
    # Linux shows when the renderer catches the signal (in /proc), and the encoder's thread by its name.
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and render.poll() is None:
        if while_encoding and "mistbank-png" in thread_names(render.pid):
            break
        if not while_encoding and catches_interrupt(render.pid):
            time.sleep(0.1)
            break
        time.sleep(0.002)
    render.send_signal(signal_number)
    try:
        _, errors = render.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        render.kill()
        print(f"FAIL {what}: the render did not stop within a minute")
        return 1
    with open(output, "rb") as kept:
        untouched = kept.read() == b"the picture of an earlier run"
    partial = temporaries(scratch)
    if render.returncode != code or message not in errors or not untouched or partial:
        print(f"FAIL {what}: exit {render.returncode} (expected {code}), final file untouched: {untouched}, "
              f"partial files left: {partial}, standard error:\n{errors}")
        return 1
    print(f"ok   {what}: exit {code}, nothing written")
    return 0


def sanitized(tool):
    with open(tool, "rb") as program:
        contents = program.read()
    return b"__asan_init" in contents or b"__tsan_init" in contents


def is_32_bit(tool):
    with open(tool, "rb") as program:
        return program.read(5)[4] == 1  # the ELF class


def check_out_of_memory(tool, module, scratch):
    """With the limit raised past what the process may map, the render runs out of memory and says so."""
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
    result = run([tool, module, "-o", os.path.join(scratch, "oom.png"), "--width", "16000", "--height", "16000",
                  "--memory-limit", "100", "-q"], preexec_fn=limit_memory)
    return report("out of memory", result, OUT_OF_MEMORY, "out of memory")


def check_no_threads(tool, module, scratch):
    """When the system starts a few threads and then no more (here: each thread's stack is as large as the
    default stack limit, and the address space holds only a few), the renderer says so rather than
    aborting with the threads it started."""
    stack, address_space = ((256 << 20), (3 << 29)) if is_32_bit(tool) else ((1 << 30), (7 << 29))
    def few_threads():
        resource.setrlimit(resource.RLIMIT_STACK, (stack, resource.RLIM_INFINITY))
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    failures = 0
    for quiet in (["-q"], []):  # the render threads first; the progress reporter first
        result = run([tool, module, "-o", os.path.join(scratch, "threads.png"), "--width", "32", "--height", "18",
                      "-j", "16"] + quiet, preexec_fn=few_threads)
        failures += report("no more threads" + (" (quiet)" if quiet else ""), result, NO_THREAD,
                           "the system would not start another thread")
    return failures


def catches_interrupt(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)))
    except OSError:
        pass
    return False


if __name__ == "__main__":
    sys.exit(main())
