#!/usr/bin/python3
"""The release's HTML guide as a person opens it: in a real browser, from the unzipped archive.

  guide_browser.py VERSION MODULE CHROMIUM SCREENSHOT

Packs MODULE with scripts/release.sh, unzips the archive, and opens guide/user-guide.html in headless
Chromium, driven over its DevTools protocol (Debian's python3-websocket). Every picture must load (its
natural width above 0), every relative link must lead to a file of the release or to a heading of the
page, the title must carry VERSION and the first screen must show the guide's first picture. A screenshot of
the first screen goes to SCREENSHOT, whose path the test prints: look at it.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zipfile

import explorer_browser  # the browser driver of the explorer's own test, beside this file

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
WIDTH, HEIGHT = 1280, 900
LOAD_SECONDS = 60


# What the page shows, read in the browser once every picture has settled.
PAGE_FACTS = """(() => ({
  title: document.title,
  images: Array.from(document.images).map(i => ({src: i.getAttribute("src"), complete: i.complete,
                                                  width: i.naturalWidth, top: i.getBoundingClientRect().top})),
  links: Array.from(document.querySelectorAll("a[href]")).map(a => ({href: a.getAttribute("href"), url: a.href})),
  ids: Array.from(document.querySelectorAll("[id]")).map(e => e.id),
  firstScreen: innerHeight,
}))()"""


def check_page(facts, page_path, version):
    failures = []
    if version not in facts["title"]:
        failures.append(f"the title {facts['title']!r} does not carry the version {version}")
    images = facts["images"]
    if len(images) < 5:
        failures.append(f"the page shows only {len(images)} pictures")
    for image in images:
        if not image["complete"] or image["width"] <= 0:
            failures.append(f"the picture {image['src']} does not load (natural width {image['width']})")
    if images and not images[0]["top"] < facts["firstScreen"]:
        failures.append(f"the first picture starts at {images[0]['top']} px, below the first screen")
    ids = set(facts["ids"])
    checked = 0
    for link in facts["links"]:
        href, url = link["href"], urllib.parse.urlsplit(link["url"])
        if url.scheme in ("http", "https", "mailto"):
            continue
        checked += 1
        if url.scheme != "file":
            failures.append(f"the link {href} leads to {url.scheme}:")
            continue
        target = urllib.parse.unquote(url.path)
        if target != page_path and not os.path.isfile(target):
            failures.append(f"the link {href} leads to {target}, which the release does not hold")
        elif target == page_path and url.fragment and url.fragment not in ids:
            failures.append(f"the link {href} names no heading of the page")
    if checked < 5:
        failures.append(f"only {checked} relative links on the page")
    return failures, len(images), checked


def main():
    version, module, chromium, screenshot = sys.argv[1:5]
    if not os.access(chromium, os.X_OK):
        print(f"FAIL no Chromium at {chromium!r}: scripts/setup.sh installs Debian's chromium")
        return 1
    name = f"vx_mistbank-{version}-win32"
    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run(["bash", os.path.join(ROOT, "scripts", "release.sh"), "--dll", module,
                                 "--out", os.path.join(scratch, "dist")], capture_output=True, text=True)
        if result.returncode != 0:
            print(f"FAIL release.sh exit {result.returncode}:\n{result.stderr}")
            return 1
        unzipped = os.path.join(scratch, "unzipped")
        with zipfile.ZipFile(os.path.join(scratch, "dist", name + ".zip")) as archive:
            archive.extractall(unzipped)
        page = os.path.realpath(os.path.join(unzipped, name, "guide", "user-guide.html"))
        profile = os.path.join(scratch, "profile")
        os.mkdir(profile)
        url = "file://" + urllib.parse.quote(page)
        # The explorer's browser driver: Chromium opens a blank page, and the guide is loaded into it, so
        # that a page named on the command line cannot still be the blank one when the first question
        # reaches it.
        tools = explorer_browser.Chromium(chromium, profile)
        try:
            tools.open(url)
            deadline = time.monotonic() + LOAD_SECONDS
            loaded = f"location.href === {json.dumps(url)} && document.readyState === 'complete'"
            while not tools.evaluate(loaded):
                if time.monotonic() > deadline:
                    print("FAIL the page did not finish loading")
                    return 1
                time.sleep(0.1)
            # The first screen of a common desktop window, whatever window Chromium opened.
            tools.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1,
                       mobile=False)
            facts = tools.evaluate(PAGE_FACTS)
            shot = tools.screenshot()
        finally:
            tools.close()
        partial = screenshot + ".partial"
        with open(partial, "wb") as out:
            out.write(shot)
        os.replace(partial, screenshot)
        failures, pictures, links = check_page(facts, page, version)
    for failure in failures:
        print("FAIL", failure)
    print(f"screenshot of the first screen: {os.path.abspath(screenshot)}")
    if not failures:
        print(f"ok   the guide in Chromium: {pictures} pictures load, {links} relative links resolve")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
