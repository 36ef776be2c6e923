#!/usr/bin/python3
"""The guide's screenshot of the explorer, docs/pictures/explorer.png, made in headless Chromium.

  screenshot.py PAGE [OUTPUT] [--chromium PATH]

Opens PAGE (build/wasm/tools/explorer/explorer.html) at the valley-mist starting point, asks the mist goal
for a fog bank seen from above (80 % hidden up to 2 above the floor, Exponent 10), points at the mist, and
takes the page's first screen once the picture is final. The file is written under a temporary name and
moved into place.
"""

import argparse
import os
import shutil
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests"))
import explorer_browser  # noqa: E402

FRAGMENT = "scene=valley-mist&width=640&height=360"
ASK = """(() => {
  const form = document.getElementById("goal-mist");
  form.elements.height.value = "2"; form.elements.percent.value = "80"; form.elements.exponent.value = "10";
  form.querySelector("button").click();
})()"""
POINT = """(() => {
  const canvas = document.getElementById("view"), box = canvas.getBoundingClientRect();
  canvas.dispatchEvent(new PointerEvent("pointermove", {clientX: box.left + box.width * 0.52,
                                                         clientY: box.top + box.height * 0.62, bubbles: true}));
  return document.getElementById("pointer").textContent;
})()"""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("page")
    parser.add_argument("output", nargs="?", default=os.path.join(ROOT, "docs", "pictures", "explorer.png"))
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="explorer-screenshot-")
    try:
        browser = explorer_browser.Chromium(args.chromium, profile)
        try:
            browser.call("Emulation.setDeviceMetricsOverride", width=1280, height=960, deviceScaleFactor=1, mobile=False)
            explorer_browser.open_at(browser, args.page, FRAGMENT)
            browser.evaluate(ASK)
            explorer_browser.wait_for(browser, "document.getElementById('view').hasAttribute('data-done')", 120,
                                      "the picture the goal set")
            print(browser.evaluate(POINT))
            shot = browser.screenshot()
        finally:
            browser.close()
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    partial = args.output + ".partial"
    with open(partial, "wb") as out:
        out.write(shot)
    os.replace(partial, args.output)
    print(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
