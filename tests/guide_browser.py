#!/usr/bin/python3
"""The release's HTML guide as a person opens it: in a real browser, from the unzipped archive.

  guide_browser.py VERSION MODULE CHROMIUM SCREENSHOT

Packs MODULE with scripts/release.sh, unzips the archive, and opens guide/user-guide.html in headless
Chromium, driven over its DevTools protocol (Debian's python3-websocket). Every picture must load (its
natural width above 0), every relative link must lead to a file of the release or to a heading of the
page, the title must carry VERSION and the first screen must show the guide's first picture. A screenshot of
the first screen goes to SCREENSHOT, whose path the test prints: look at it.
"""

import base64
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import zipfile

import websocket  # Debian's python3-websocket

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
WIDTH, HEIGHT = 1280, 900
# Chromium starts in about a second; a loaded machine may take several.
START_SECONDS = 60
LOAD_SECONDS = 60


def chromium_command(chromium, profile, url):
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
               f"--window-size={WIDTH},{HEIGHT}", "--hide-scrollbars"]
    # Chromium's sandbox refuses to run as root.
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + [url]


class DevTools:
    """One page of the browser, over the DevTools protocol."""

    def __init__(self, profile, browser):
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.monotonic() + START_SECONDS
        # The file holds the port and the browser's path, one a line, once Chromium listens.
        while not os.path.exists(port_file) or len(open(port_file).read().split()) < 2:
            if browser.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"Chromium did not start (exit {browser.poll()})")
            time.sleep(0.1)
        port = int(open(port_file).read().split()[0])
        while True:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as listing:
                pages = [t for t in json.load(listing) if t["type"] == "page"]
            if pages:
                break
            if time.monotonic() > deadline:
                raise RuntimeError("Chromium opened no page")
            time.sleep(0.1)
        # Chromium turns away connections that send an Origin header it was not told to accept.
        self.socket = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], suppress_origin=True,
                                                  timeout=LOAD_SECONDS)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")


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
        # Chromium opens a blank page, and the guide is loaded into it: a page named on the command line may
        # still be the blank one, complete, when the first question reaches it.
        # Chromium keeps its singleton socket in a folder of its own under TMPDIR: the scratch folder's,
        # so that a browser that does not get to remove it leaves nothing behind.
        environment = dict(os.environ, TMPDIR=scratch)
        browser = subprocess.Popen(chromium_command(chromium, profile, "about:blank"),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
        try:
            tools = DevTools(profile, browser)
            tools.call("Page.navigate", url=url)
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
            shot = tools.call("Page.captureScreenshot", format="png")
        finally:
            browser.terminate()
            try:
                browser.wait(10)
            except subprocess.TimeoutExpired:
                browser.kill()
                browser.wait()
        partial = screenshot + ".partial"
        with open(partial, "wb") as out:
            out.write(base64.b64decode(shot["data"]))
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
