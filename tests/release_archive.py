#!/usr/bin/python3
"""The release archive: what scripts/release.sh puts in it, and that two runs give the same bytes.

  release_archive.py VERSION MODULE

Packs MODULE twice into scratch folders and checks the archive's name, its sorted listing (the plug-in,
LICENSE, CHANGELOG.md, the user guide and every picture the guide shows), the plug-in inside it byte for
byte, SHA256SUMS, and that both runs agree to the byte.
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def main():
    version, module = sys.argv[1], sys.argv[2]
    name = f"vx_mistbank-{version}-win32"
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        runs = []
        for run in ("first", "second"):
            out = os.path.join(scratch, run)
            result = subprocess.run(["bash", os.path.join(ROOT, "scripts", "release.sh"), "--dll", module, "--out", out],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                print(f"FAIL release.sh exit {result.returncode}:\n{result.stderr}")
                return 1
            runs.append(out)
        archive = os.path.join(runs[0], name + ".zip")
        if sorted(os.listdir(runs[0])) != sorted(["SHA256SUMS", name + ".zip"]):
            failures.append(f"dist holds {sorted(os.listdir(runs[0]))}, expected SHA256SUMS and {name}.zip")
            archive = None
        for file in ("SHA256SUMS", name + ".zip"):
            paths = [os.path.join(out, file) for out in runs]
            if all(os.path.exists(p) for p in paths):
                first, second = (open(p, "rb").read() for p in paths)
                if first != second:
                    failures.append(f"{file} differs between two runs")
        if archive:
            with zipfile.ZipFile(archive) as zip:
                listing = zip.namelist()
                if listing != sorted(listing):
                    failures.append("the entries are not sorted")
                if any(not entry.startswith(name + "/") for entry in listing):
                    failures.append(f"an entry lies outside the folder {name}/")
                entries = {entry.removeprefix(name + "/") for entry in listing}
                with open(os.path.join(ROOT, "docs", "user-guide.md")) as guide:
                    shown = {"docs/" + picture for picture in re.findall(r"\]\((pictures/[^)]+\.png)\)", guide.read())}
                required = {"vx_mistbank.p", "LICENSE", "CHANGELOG.md", "docs/user-guide.md"} | shown
                if not required <= entries:
                    failures.append(f"missing from the archive: {sorted(required - entries)}")
                if len(shown) < 5:
                    failures.append(f"the guide shows only {len(shown)} pictures")
                with open(module, "rb") as built:
                    if zip.read(f"{name}/vx_mistbank.p") != built.read():
                        failures.append("the plug-in in the archive is not the one built")
                dates = {info.date_time for info in zip.infolist()}
                if len(dates) != 1:
                    failures.append(f"the entries carry {len(dates)} different times")
            with open(archive, "rb") as packed:
                digest = hashlib.sha256(packed.read()).hexdigest()
            with open(os.path.join(runs[0], "SHA256SUMS")) as sums:
                if sums.read() != f"{digest}  {name}.zip\n":
                    failures.append("SHA256SUMS does not hold the archive's digest")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"ok   {name}.zip: {len(entries)} entries, the same bytes from two runs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
