#!/usr/bin/python3
"""What mistbank-render and mistbank-inspect touch, and only that: inputs of a bounded size that are plain
files, numbers read as decimals, outputs that never replace an input, a picture that never stands half
written under any name, paths beyond the ANSI code page on Windows, stop signals that end any wait, and the
messages of what goes wrong (a scene file's typo, a full disk, a closed pipe, a long path).

  mistbank_render_safety_cli.py [--emulator RUNNER] [--tests VX_TESTS] [--notes NOTES] RENDER INSPECT MODULE

RENDER and INSPECT are the built tools, run through RUNNER when given (Wine for the Windows build); MODULE
the built vx_mistbank.p; VX_TESTS the test binary, whose scene tests must leave no file behind; NOTES the
developers' notes on the renderer (DEVELOPERS.md), whose exit codes must be --help's.
"""

import argparse
import concurrent.futures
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

OK, BAD_INPUT, NOT_WRITTEN = 0, 2, 5
RUN_TIMEOUT = 120  # a run that hangs fails rather than stalls the suite
SMALL = ["--width", "32", "--height", "18", "-j", "2", "-q"]
# A picture of some 500 KB, more than a pipe holds, rendered in a moment.
LARGER_THAN_A_PIPE = ["--width", "400", "--height", "300", "--linear", "--samples", "1", "-j", "2", "-q"]
# Scene files are read whole; beyond this they are refused.
SCENE_FILE_BOUND = 1 << 20


def run(command, **options):
    if "stdout" not in options:
        options["capture_output"] = True
    try:
        return subprocess.run(command, timeout=RUN_TIMEOUT, **options)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(command, "timeout", b"", f"still running after {RUN_TIMEOUT} s".encode())


def text(output):
    return output.decode("utf-8", "replace") if isinstance(output, bytes) else output


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, what, passed, detail=""):
        if passed:
            print(f"ok   {what}")
        else:
            self.failures += 1
            print(f"FAIL {what}" + (f": {detail}" if detail else ""))

    def exit(self, what, result, code, message="", stream="stderr"):
        shown = text(getattr(result, stream))
        self.expect(what, result.returncode == code and message in shown,
                    f"exit {result.returncode} (expected {code}), expected {message!r} in:\n{shown}")


def picture_size(path):
    try:
        with Image.open(path) as picture:
            return picture.size
    except OSError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emulator")
    parser.add_argument("--tests")
    parser.add_argument("--notes")
    parser.add_argument("render")
    parser.add_argument("inspect")
    parser.add_argument("module")
    args = parser.parse_args()
    runner = [args.emulator] if args.emulator else []
    windows = bool(runner)
    render = runner + [args.render]
    m = args.module
    checks = Checks()
    # Wine reads the command line in the locale's character set.
    environment = dict(os.environ, LC_ALL="C.UTF-8")

    with tempfile.TemporaryDirectory() as scratch:
        def path(*names):
            return os.path.join(scratch, *names)

        def write(name, contents):
            with open(path(name), "wb") as file:
                file.write(contents.encode() if isinstance(contents, str) else contents)
            return path(name)

        write("plain.toml", "width = 32\nheight = 18\n")
        write("large.toml", "#" * (SCENE_FILE_BOUND + 1) + "\n")
        write("bracket.toml", "[fog]\ncolor = [1,\n  1, }\n")
        write("twice.toml", "[fog]\n\"falloff\" = 1\n\"falloff\" = 2\n")
        os.mkdir(path("out#"))
        long_name = "n" * 251 + ".png"  # 255 bytes, the longest name a Linux file system takes
        cases = [
            # what, arguments, exit code, text in standard error
            ("a scene file too large to read whole", [m, "--scene", path("large.toml")] + SMALL, BAD_INPUT,
             f"larger than {SCENE_FILE_BOUND // 1024} KB"),
            ("a ']' closed by '}'", [m, "--scene", path("bracket.toml")] + SMALL, BAD_INPUT,
             "bracket.toml: line 3: '}' closes the '[' of line 2"),
            ("a quoted key twice", [m, "--scene", path("twice.toml")] + SMALL, BAD_INPUT,
             "line 3: Error while parsing key-value pair: cannot redefine existing integer '\"falloff\"'"),
            # Whole numbers are decimals, leading zeros and all; no other base.
            ("--width 010", [m, "--width", "010", "--height", "9", "-o", path("ten.png"), "-q"], OK, ""),
            ("--frames 0010,0012", [m, "--frames", "0010,0012", "-o", path("frame_#.png")] + SMALL, OK, ""),
            ("--frames 09", [m, "--frames", "09", "-o", path("nine.png")] + SMALL, OK, ""),
            ("--width 0x10", [m, "--width", "0x10"], BAD_INPUT, "--width: \"0x10\" is not a whole number"),
            ("--frames 0b1", [m, "--frames", "0b1"], BAD_INPUT, "--frames: \"0b1\" is not a whole number"),
            ("--samples 1e1", [m, "--samples", "1e1"], BAD_INPUT, "--samples: \"1e1\" is not a whole number"),
        ] + [
            (f"{option} 0x1", [m, option, "0x1"], BAD_INPUT, f"{option}: \"0x1\" is not a whole number")
            for option in ("--height", "--threads", "--wrap", "--strip", "--gap")
        ] + [
            # The output never replaces what the render reads.
            ("-o the scene file", [m, "--scene", path("plain.toml"), "-o", path("plain.toml"), "-q"], BAD_INPUT,
             "plain.toml is the scene file"),
            # A '#' in one frame's name is a '#': only a run of frames numbers its files.
            ("-o 'out#/pic.png'", [m, "-o", path("out#", "pic.png")] + SMALL, OK, ""),
            ("-o 'one_#.png'", [m, "-o", path("one_#.png")] + SMALL, OK, ""),
            ("a name of 255 bytes", [m, "-o", path(long_name)] + SMALL, OK, ""),
            # Undefined behaviour at the edges of the range (clang's sanitizer build sees it).
            ("--floor 1e308", [m, "--floor", "1e308", "-o", path("far_floor.png")] + SMALL, OK, ""),
            ("--floor -1e308", [m, "--floor", "-1e308", "-o", path("deep_floor.png")] + SMALL, OK, ""),
            ("-o -: exit codes in --help", [m, "--help"], OK, ""),
        ]
        if not windows:
            os.mkfifo(path("fifo.toml"))
            os.mkfifo(path("fifo.p"))
            long_folder = path(*(["f" * 200] * 25))
            cases += [
                ("--scene /dev/zero", [m, "--scene", "/dev/zero"] + SMALL, BAD_INPUT,
                 "/dev/zero: is a device, not a plain file"),
                ("a FIFO as the scene file", [m, "--scene", path("fifo.toml")] + SMALL, BAD_INPUT,
                 "fifo.toml: is a FIFO, not a plain file"),
                ("a FIFO as the module file", [path("fifo.p"), "-o", path("fifo.png")] + SMALL, BAD_INPUT,
                 "fifo.p: is a FIFO, not a plain file"),
                ("a path longer than the system takes", [m, "-o", os.path.join(long_folder, "a.png")] + SMALL,
                 BAD_INPUT, "longer than the system takes"),
            ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(lambda case: run(render + case[1], env=environment, cwd=scratch), cases))
        for (what, arguments, code, message), result in zip(cases, results):
            checks.exit(what, result, code, message, "stdout" if arguments[-1] == "--help" else "stderr")
        help_text = text(results[[c[0] for c in cases].index("-o -: exit codes in --help")].stdout)

        checks.expect("--width 010 is 10 pixels", picture_size(path("ten.png")) == (10, 9),
                      str(picture_size(path("ten.png"))))
        frames = sorted(n for n in os.listdir(scratch) if n.startswith("frame_"))
        checks.expect("--frames 0010,0012 are frames 10 to 12", frames == ["frame_10.png", "frame_11.png",
                                                                             "frame_12.png"], str(frames))
        checks.expect("one frame's '#' stays", os.path.exists(path("out#", "pic.png"))
                      and os.path.exists(path("one_#.png")), str(os.listdir(scratch)))
        checks.expect("the scene file is left as it was",
                      open(path("plain.toml"), "rb").read() == b"width = 32\nheight = 18\n")
        checks.expect("a name of 255 bytes is written", picture_size(path(long_name)) == (32, 18))

        # The module file itself as the output: refused, the module left whole, and so through a hard link.
        module_copy = shutil.copy(m, path("copy.p"))
        os.link(module_copy, path("linked.png"))
        with open(module_copy, "rb") as file:
            module_bytes = file.read()
        for what, output in (("-o the module file", module_copy), ("-o a hard link to the module", path("linked.png"))):
            result = run(render + [module_copy, "-o", output] + SMALL, env=environment)
            checks.exit(what, result, BAD_INPUT, "is the module file")
        with open(module_copy, "rb") as file:
            checks.expect("the module file is left as it was", file.read() == module_bytes)

        if args.notes:
            check_noted_exit_codes(checks, help_text, args.notes, windows)
        check_unicode_paths(checks, runner, args, scratch, environment)
        if not windows:
            check_stop_signals(checks, render, m, scratch)
            check_write_failures(checks, render, m, scratch, help_text)
            check_progress(checks, render, m, scratch)
        if args.tests and not windows:  # Wine keeps a temporary folder of its own
            check_tests_leave_nothing(checks, runner, args.tests, environment)

        leftovers = [n for n in os.listdir(scratch) if "partial" in n or n.startswith(".")]
        checks.expect("nothing left under a temporary name", not leftovers, str(leftovers))
    return 1 if checks.failures else 0


def check_noted_exit_codes(checks, help_text, notes, windows):
    """The notes' sentence of exit codes names those --help lists, but 0 and 2, which they name before;
    Windows has no SIGHUP, SIGQUIT or SIGALRM, which the notes name for Linux."""
    section = help_text[help_text.index("Exit codes"):help_text.index("Limits:")]
    listed = set(re.findall(r"\b(\d+)\b", section)) - {"0", "2"} | ({"129", "131", "142"} if windows else set())
    with open(notes, encoding="utf-8") as file:
        sentence = re.search(r"The other exit codes:(.*?); a picture is never", file.read(), re.DOTALL)
    named = set(re.findall(r"\b(\d+)\b", sentence.group(1))) if sentence else set()
    checks.expect("the noted exit codes are --help's", named == listed and len(listed) > 3,
                  f"notes {sorted(named)}, --help {sorted(listed)}")


def check_unicode_paths(checks, runner, args, scratch, environment):
    """Folders and files named beyond any ANSI code page: the module, the scene and the picture."""
    folder = os.path.join(scratch, "dir\u041f\u0440\u0438\u0432\u0435\u0442")
    os.mkdir(folder)
    module = shutil.copy(args.module, os.path.join(folder, "vx_mistbank.p"))
    scene = os.path.join(folder, "\u5834\u9762.toml")
    with open(scene, "w", encoding="utf-8") as file:
        file.write("width = 24\nheight = 12\n")
    picture = os.path.join(folder, "\u6f22\u5b57.png")
    result = run(runner + [args.render, module, "--scene", scene, "-o", picture, "-q"], env=environment)
    checks.exit("mistbank-render: module, scene and picture in dirПривет", result, OK)
    checks.expect("漢字.png is written", picture_size(picture) == (24, 12), str(os.listdir(folder)))
    result = run(runner + [args.inspect, module], env=environment)
    checks.exit("mistbank-inspect: dirПривет/vx_mistbank.p", result, OK, "Host checks   passed", "stdout")
    checks.expect("mistbank-inspect names the path as given", module in text(result.stdout), text(result.stdout))
    result = run(runner + [args.render, module, "--scene", scene, "-o", scene, "-q"], env=environment)
    checks.exit("-o 場面.toml, the scene file itself", result, BAD_INPUT, "is the scene file")


def encoder_started(pid):
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                if comm.read().strip() == "mistbank-png":
                    return True
    except OSError:
        pass
    return False


def file_open_in(pid, folder):
    """Whether the process holds a file of folder open: the picture under way."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(folder + "/"):
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def blocked_writing(pid):
    try:
        with open(f"/proc/{pid}/wchan") as wchan:
            return "pipe_write" in wchan.read()
    except OSError:
        return False


def signal_while(command, ready, signal_number, unread_output=False):
    """Starts command, sends the signal once ready(pid), and returns (exit code, standard error, caught).
    With unread_output its standard output is a pipe that nobody reads."""
    reader, writer = os.pipe() if unread_output else (None, subprocess.DEVNULL)
    process = subprocess.Popen(command, stdout=writer, stderr=subprocess.PIPE)
    if unread_output:
        os.close(writer)
    deadline = time.monotonic() + 120
    caught = False
    while time.monotonic() < deadline and process.poll() is None:
        if ready(process.pid):
            caught = True
            break
        time.sleep(0.0005)
    process.send_signal(signal_number)
    try:
        _, errors = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        _, errors = process.communicate()
        return "still running 30 s after the signal", text(errors), caught
    finally:
        if reader is not None:
            os.close(reader)
    return process.returncode, text(errors), caught


def stopped_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as status:
            return status.read().rsplit(")", 1)[1].split()[0] == "T"
    except OSError:
        return True  # gone


def frozen_while_writing(command, folder, prepare):
    """Starts command, after prepare(), and freezes it (SIGSTOP) once it holds a file of folder open: its
    picture under way. Returns the process; the poll cannot always land in a write of a few milliseconds
    on a loaded machine, and a run that finished first is made again (up to 20 times). Returns a run that
    failed as it is, and None when none was caught."""
    for _ in range(20):
        prepare()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and process.poll() is None:
            if file_open_in(process.pid, folder):
                process.send_signal(signal.SIGSTOP)
                while not stopped_state(process.pid):
                    time.sleep(0.001)
                return process
            time.sleep(0.0002)
        process.communicate()
        if process.returncode != OK:
            return process
    return None


def check_stop_signals(checks, render, module, scratch):
    """While the picture is written it stands under no name, and every stop signal then leaves the old
    picture and no other file, and so does a kill; a signal ends a wait for a reader of standard output."""
    folder = os.path.join(scratch, "stops")
    os.mkdir(folder)
    target = os.path.join(folder, "stopped.png")
    old_picture = b"the picture of an earlier run"
    # Some MB of 16-bit samples, which take a few milliseconds to write.
    command = render + [module, "-o", target, "--width", "800", "--height", "600", "--linear", "--samples", "1",
                        "-j", "4", "-q"]
    for name, number, code in (("SIGHUP", signal.SIGHUP, 129), ("SIGQUIT", signal.SIGQUIT, 131),
                               ("SIGALRM", signal.SIGALRM, 142), ("SIGKILL", signal.SIGKILL, -signal.SIGKILL)):
        def prepare():
            with open(target, "wb") as old:
                old.write(old_picture)
        process = frozen_while_writing(command, folder, prepare)
        if process is None:
            checks.expect(f"{name} while the picture is written", False, "never caught a write under way")
            continue
        named = sorted(n for n in os.listdir(folder) if n != "stopped.png")
        if process.returncode is None:
            process.send_signal(number)
            process.send_signal(signal.SIGCONT)
        _, errors = process.communicate(timeout=60)
        with open(target, "rb") as kept:
            picture = kept.read()
        others = sorted(n for n in os.listdir(folder) if n != "stopped.png")
        # Frozen after its last look at the stop flag, the render finishes its picture: whole, exit 0.
        finished = process.returncode == OK and picture.startswith(b"\x89PNG") and number != signal.SIGKILL
        checks.expect(f"{name} while the picture is written: no name for it meanwhile, exit {code}, the old "
                      "picture, nothing else",
                      not named and not others and (finished or (process.returncode == code and picture == old_picture)),
                      f"names while writing {named}, exit {process.returncode}, old picture kept: "
                      f"{picture == old_picture}, other files {others}, standard error {text(errors)!r}")
    # Nobody reads standard output: the write waits until a signal ends it.
    for name, number, code in (("SIGTERM", signal.SIGTERM, 143), ("Ctrl-C", signal.SIGINT, 130)):
        returned, errors, caught = signal_while(render + [module, "-o", "-"] + LARGER_THAN_A_PIPE, blocked_writing,
                                                number, True)
        checks.expect(f"{name} while standard output is not read: exit {code}",
                      caught and returned == code and "standard output not written" in errors,
                      f"blocked: {caught}, exit {returned}, standard error {errors!r}")


def check_write_failures(checks, render, module, scratch, help_text):
    """A full disk is no bad input, and a reader that closes standard output early is no crash."""
    with open("/dev/full", "wb") as full:
        result = run(render + [module, "-o", "-"] + SMALL, stdout=full, stderr=subprocess.PIPE)
    checks.exit("-o - to a full disk", result, NOT_WRITTEN, "standard output: No space left on device")

    def small_files():
        # Writes beyond 4 KB fail (EFBIG) rather than end the process, as on a disk that has no room.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
    target = os.path.join(scratch, "no_room.png")
    result = run(render + [module, "-o", target] + LARGER_THAN_A_PIPE, preexec_fn=small_files)
    checks.exit("a file the disk has no room for", result, NOT_WRITTEN, "no_room.png: File too large")
    checks.expect("no part of it stays", not os.path.exists(target))

    process = subprocess.Popen(render + [module, "-o", "-"] + LARGER_THAN_A_PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdout.read(10)
    process.stdout.close()
    errors = text(process.stderr.read())
    process.wait(timeout=RUN_TIMEOUT)
    checks.expect("-o - | head -c 10: exit 5 and why",
                  process.returncode == NOT_WRITTEN and "standard output was closed" in errors,
                  f"exit {process.returncode}, standard error {errors!r}")
    listed = re.search(r"^  5 +the picture could not be written.*closed", help_text, re.MULTILINE | re.DOTALL)
    checks.expect("--help lists exit 5", listed is not None, help_text)
    for number, name in ((129, "SIGHUP"), (131, "SIGQUIT"), (142, "SIGALRM")):
        checks.expect(f"--help lists {number} ({name})", f"{number} " in help_text and name in help_text)


def check_progress(checks, render, module, scratch):
    result = run(render + [module, "--columns", "falloff=1,2", "--width", "32", "--height", "18", "-o",
                           os.path.join(scratch, "sheet.png")])
    counts = re.findall(r"cell (\d+)/(\d+)", text(result.stderr))
    checks.expect("a sheet of two cells counts to 2/2", result.returncode == OK and counts
                  and all(int(done) <= int(total) for done, total in counts) and counts[-1] == ("2", "2"),
                  text(result.stderr))


def check_tests_leave_nothing(checks, runner, tests, environment):
    """The scene tests and the picture file's tests leave no file in the temporary folder."""
    with tempfile.TemporaryDirectory() as folder:
        names = dict(environment, TEST_TMPDIR=folder, TMPDIR=folder, TEMP=folder, TMP=folder)
        result = run(runner + [tests, "--gtest_filter=SceneFile*:*BadScenes*:PictureFile*:ModuleFileExtent*"], env=names)
        left = os.listdir(folder)
        checks.expect("the scene and picture tests pass and leave nothing behind",
                      result.returncode == 0 and not [n for n in left if n.startswith("vx_")],
                      f"exit {result.returncode}, left {left}\n{text(result.stdout)[-2000:]}")


if __name__ == "__main__":
    sys.exit(main())
