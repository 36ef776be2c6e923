#!/usr/bin/python3
"""The project's one version number, read back from the built files.

  version_facts.py VERSION [--emulator RUNNER] [--dll MODULE] TOOL...

Each TOOL (mistbank-inspect, mistbank-render; run through RUNNER when given) must print VERSION for
--version. With --dll, the Windows plug-in's VERSIONINFO resource must carry VERSION as file and product
version, in its fixed part and its texts, with its description and licence; and the DLL must be
reproducible: no time stamp in its header and no path of the folder it was built in.
"""

import argparse
import os
import subprocess
import sys


def check_tools(version, runner, tools):
    failures = []
    for tool in tools:
        result = subprocess.run(runner + [tool, "--version"], capture_output=True, text=True)
        name = os.path.basename(tool).removesuffix(".exe")
        expected = f"{name} {version}"
        if result.returncode != 0 or not result.stdout.startswith(expected):
            failures.append(f"{name} --version: exit {result.returncode}, printed {result.stdout!r}, "
                            f"expected it to start with {expected!r}")
    return failures


def check_dll(version, path, source_dir):
    import pefile  # Debian's python3-pefile

    failures = []
    pe = pefile.PE(path)
    if pe.FILE_HEADER.TimeDateStamp != 0:
        failures.append(f"the PE header carries the time stamp {pe.FILE_HEADER.TimeDateStamp:#x}, expected 0")
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return failures + ["the DLL has no VERSIONINFO resource"]
    major, minor, patch = (int(part) for part in version.split("."))
    fixed = pe.VS_FIXEDFILEINFO[0]
    for field in ("FileVersion", "ProductVersion"):
        got = (getattr(fixed, field + "MS"), getattr(fixed, field + "LS"))
        if got != ((major << 16) | minor, patch << 16):
            failures.append(f"fixed {field} is {got[0] >> 16}.{got[0] & 0xFFFF}.{got[1] >> 16}.{got[1] & 0xFFFF}, "
                            f"expected {version}.0")
    texts = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                texts.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "VX_Mistbank",
        "OriginalFilename": "vx_mistbank.p",
    }
    for key, value in expected.items():
        if texts.get(key) != value:
            failures.append(f"VERSIONINFO {key} is {texts.get(key)!r}, expected {value!r}")
    # The licence's file as the release names it, beside the DLL.
    for key, part in (("FileDescription", "LightWave 3D"), ("LegalCopyright", "MIT License"),
                      ("LegalCopyright", "see LICENSE.txt")):
        if part not in texts.get(key, ""):
            failures.append(f"VERSIONINFO {key} is {texts.get(key)!r}, expected it to name {part!r}")
    with open(path, "rb") as dll:
        data = dll.read()
    if source_dir and source_dir.encode() in data:
        failures.append(f"the DLL holds the path of the folder it was built in, {source_dir}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("version")
    parser.add_argument("--emulator")
    parser.add_argument("--dll")
    parser.add_argument("--source-dir")
    parser.add_argument("tools", nargs="*")
    args = parser.parse_intermixed_args()
    runner = [args.emulator] if args.emulator else []
    failures = check_tools(args.version, runner, args.tools)
    if args.dll:
        failures += check_dll(args.version, args.dll, args.source_dir)
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"ok   version {args.version} in " + ", ".join(os.path.basename(p) for p in args.tools + [args.dll or ""] if p))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
