#!/usr/bin/python3
"""The release archive: what scripts/release.sh puts in it, and that two runs give the same bytes.

  release_archive.py VERSION MODULE [--explorer PAGE] [--chromium PATH]

Packs MODULE twice into scratch folders and checks the archive's name and its exact sorted listing (README.txt,
the plug-in, SHA256SUMS, LICENSE.txt, CHANGELOG.txt, the HTML guide and every picture it shows, the fog
explorer, nothing that only makes the pictures), the plug-in and the explorer page (PAGE, by default the wasm
build's, which release.sh takes) inside it byte for byte, that the page opens from the unzipped folder in
headless Chromium (with --chromium) and finds the guide beside it, the inner SHA256SUMS against the plug-in,
Windows line endings in the texts a person opens, the version in the read-me and the guide, the outer
SHA256SUMS, and that both runs agree to the byte.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
EXPLORER = os.path.join(ROOT, "build", "wasm", "tools", "explorer", "explorer.html")
TEXTS = ("README.txt", "LICENSE.txt", "CHANGELOG.txt")
DEVELOPER_WORDS = ("`", "mistbank-render", "mistbank-inspect", "x87", "MXCSR", "SIGTERM", "thread-local", "TLS",
                   "SEH")


def pictures_the_guide_shows():
    with open(os.path.join(ROOT, "docs", "user-guide.md"), encoding="utf-8") as guide:
        return set(re.findall(r"!\[[^\]]*\]\((pictures/[^)]+\.png)\)", guide.read()))


def check_contents(zip, name, module, version, explorer):
    failures = []
    listing = zip.namelist()
    if listing != sorted(listing):
        failures.append("the entries are not sorted")
    if any(not entry.startswith(name + "/") for entry in listing):
        failures.append(f"an entry lies outside the folder {name}/")
    entries = {entry.removeprefix(name + "/") for entry in listing}
    shown = pictures_the_guide_shows()
    expected = {"README.txt", "vx_mistbank.p", "SHA256SUMS", "guide/user-guide.html", "guide/explorer.html",
                *TEXTS} | {
        "guide/" + picture for picture in shown}
    if entries != expected:
        failures.append(f"the archive holds {sorted(entries - expected)} beyond what it should and lacks "
                        f"{sorted(expected - entries)}")
    if len(shown) < 5:
        failures.append(f"the guide shows only {len(shown)} pictures")
    if entries & expected != expected:
        return failures

    def read(entry):
        return zip.read(f"{name}/{entry}")

    with open(module, "rb") as built:
        plugin = built.read()
    if read("vx_mistbank.p") != plugin:
        failures.append("the plug-in in the archive is not the one built")
    with open(explorer, "rb") as built:
        if read("guide/explorer.html") != built.read():
            failures.append(f"the explorer page in the archive is not {explorer}")
    inner = read("SHA256SUMS").decode()
    if inner != f"{hashlib.sha256(plugin).hexdigest()}  vx_mistbank.p\n":
        failures.append(f"the inner SHA256SUMS does not list the plug-in's digest: {inner!r}")
    for text in TEXTS:
        data = read(text)
        if data.count(b"\n") == 0 or data.count(b"\r\n") != data.count(b"\n") or data.count(b"\r") != data.count(b"\n"):
            failures.append(f"{text} does not have Windows line endings throughout")
    readme = read("README.txt").decode("ascii", errors="replace")
    if f"VX_Mistbank {version}" not in readme:
        failures.append(f"README.txt does not name version {version}")
    for page, what in (("guide\\user-guide.html", "the guide"), ("guide\\explorer.html", "the explorer")):
        if page not in readme:
            failures.append(f"README.txt does not say where {what} is")
    if "@" in readme:
        failures.append("README.txt keeps a placeholder")
    changelog = read("CHANGELOG.txt").decode("utf-8-sig").replace("\r\n", "\n")
    with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as developers:
        versions = re.findall(r"^## ([0-9.]+)$", developers.read(), re.M)
    for listed in dict.fromkeys([version] + versions):
        if not re.search(rf"^{re.escape(listed)}\n-+\n", changelog, re.M):
            failures.append(f"CHANGELOG.txt has no entry for {listed}")
    # The artists' changelog: nothing of the code, the tools or the tests that the release does not hold.
    for word in DEVELOPER_WORDS:
        if word in changelog:
            failures.append(f"CHANGELOG.txt speaks of {word!r}, which an artist has no use for")
    for option in re.findall(r"(?<![-\w])--?[a-z][-a-z]*", changelog):
        failures.append(f"CHANGELOG.txt names the command-line option {option!r}")
    page = read("guide/user-guide.html").decode("utf-8")
    if f"<title>VX_Mistbank {version} user guide</title>" not in page or f"Version {version}" not in page:
        failures.append(f"the HTML guide does not carry version {version} in its title and first line")
    for named in set(re.findall(r"vx_mistbank-([0-9.]+)-win32\.zip", page)) - {version}:
        failures.append(f"the HTML guide names the archive of version {named}")
    for picture in shown:
        if f'src="{picture}"' not in page:
            failures.append(f"the HTML guide does not show {picture}")
    dates = {info.date_time for info in zip.infolist()}
    if len(dates) != 1:
        failures.append(f"the entries carry {len(dates)} different times")
    return failures


# A small picture of the default scene, quick to make on any machine.
EXPLORER_FRAGMENT = "width=64&height=36&samples=2"


def check_explorer_opens(archive, name, chromium):
    """The unzipped release's explorer page in headless Chromium: its picture is made, and its link to the
    guide leads to the guide beside it."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import explorer_browser  # the browser driver of the explorer's own test
    failures = []
    with tempfile.TemporaryDirectory() as unzipped:
        with zipfile.ZipFile(archive) as zip:
            zip.extractall(unzipped)
        page = os.path.join(unzipped, name, "guide", "explorer.html")
        profile = tempfile.mkdtemp(prefix="release-explorer-")
        try:
            browser = explorer_browser.Chromium(chromium, profile)
            try:
                explorer_browser.open_at(browser, page, EXPLORER_FRAGMENT)
                guide = browser.evaluate("document.querySelector('a[href=\"user-guide.html\"]').href")
            finally:
                browser.close()
        except (RuntimeError, OSError) as error:
            return [f"the explorer page from the unzipped folder: {error}"]
        finally:
            shutil.rmtree(profile)
        target = os.path.realpath(explorer_browser.urllib.parse.unquote(guide.removeprefix("file://")))
        if not os.path.isfile(target) or os.path.basename(target) != "user-guide.html":
            failures.append(f"the explorer's link to the guide leads to {guide}, which the release does not hold")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("version")
    parser.add_argument("module")
    parser.add_argument("--explorer")
    parser.add_argument("--chromium")
    args = parser.parse_args()
    version, module = args.version, args.module
    name = f"vx_mistbank-{version}-win32"
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        runs = []
        for run in ("first", "second"):
            out = os.path.join(scratch, run)
            # Without a page named, release.sh takes the wasm build's, making it when there is none yet.
            explorer = ["--explorer", args.explorer] if args.explorer else []
            result = subprocess.run(["bash", os.path.join(ROOT, "scripts", "release.sh"), "--dll", module, *explorer,
                                     "--out", out], capture_output=True, text=True)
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
                failures += check_contents(zip, name, module, version, args.explorer or EXPLORER)
                count = len(zip.namelist())
            if args.chromium:
                failures += check_explorer_opens(archive, name, args.chromium)
            with open(archive, "rb") as packed:
                digest = hashlib.sha256(packed.read()).hexdigest()
            with open(os.path.join(runs[0], "SHA256SUMS")) as sums:
                if sums.read() != f"{digest}  {name}.zip\n":
                    failures.append("SHA256SUMS does not hold the archive's digest")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"ok   {name}.zip: {count} entries, the same bytes from two runs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
