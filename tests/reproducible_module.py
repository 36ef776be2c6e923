#!/usr/bin/python3
"""The plug-in is the same bytes whichever folder it is built in.

  reproducible_module.py TOOLCHAIN BUILD_TYPE MODULE

Copies the source tree twice, to folders whose paths differ in length and name (without spaces, which the toolchain's prefix map cannot take), builds the plug-in in
each with the module files' toolchain (TOOLCHAIN, relative to the source tree) and BUILD_TYPE, and wants
both, and MODULE (the build's own plug-in), to be the same bytes. A linker that derives anything from a
path (the image base from the output file's name, a debug path, a time) makes them differ.
"""

import concurrent.futures
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
# What the module's build reads; the rest of the tree (pictures, build folders) only slows the copy.
SOURCES = ("CMakeLists.txt", "cmake", "records", "module", "framework", "effect", "tests", "tools")


def image_base(data):
    """The PE32 optional header's ImageBase."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 24 + 28)[0]


def build(source, toolchain, build_type):
    os.makedirs(source)
    for entry in SOURCES:
        origin = os.path.join(ROOT, entry)
        if os.path.isdir(origin):
            shutil.copytree(origin, os.path.join(source, entry), ignore=shutil.ignore_patterns("build*", "__pycache__"))
        else:
            shutil.copyfile(origin, os.path.join(source, entry))
    folder = os.path.join(source, "out")
    # As the win32 build makes it: the plug-in written outside the build folder, which the linker is then
    # told by its absolute path.
    output = os.path.join(source, "plug-in")
    configure = ["cmake", "-S", source, "-B", folder, "-G", "Ninja", f"-DCMAKE_BUILD_TYPE={build_type}",
                 f"-DCMAKE_TOOLCHAIN_FILE={os.path.join(source, toolchain)}", "-DVX_MODULE_ONLY=ON",
                 f"-DVX_MODULE_OUTPUT_DIRECTORY={output}"]
    for command in (configure, ["cmake", "--build", folder, "--target", "vx_mistbank", "-j", "2"]):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
    with open(os.path.join(output, "vx_mistbank.p"), "rb") as module:
        return module.read()


def main():
    toolchain, build_type, module = sys.argv[1:4]
    with open(module, "rb") as built:
        files = {module: built.read()}
    with tempfile.TemporaryDirectory() as scratch:
        sources = [os.path.join(scratch, "a"), os.path.join(scratch, "another-clone", "at-a-longer-path")]
        with concurrent.futures.ThreadPoolExecutor(len(sources)) as pool:
            for source, data in zip(sources, pool.map(lambda s: build(s, toolchain, build_type), sources)):
                files[source] = data
    digests = {path: hashlib.sha256(data).hexdigest() for path, data in files.items()}
    for path, data in files.items():
        print(f"     {digests[path][:16]}  ImageBase {image_base(data):#010x}  {path}")
    if len(set(digests.values())) != 1:
        print("FAIL the plug-in built from different folders is not the same bytes")
        return 1
    print(f"ok   the plug-in is the same {len(files[module])} bytes built from {len(files)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
