#!/usr/bin/python3
"""The explorer page as a person opens it, from its folder in a real browser, driven over its own protocol.

  explorer_browser.py chromium|firefox BROWSER PAGE [--quick]

PAGE is explorer.html in a guide folder (the built one, or the unzipped release's). Chromium is driven over
its DevTools protocol, Firefox (Debian's firefox-esr) over WebDriver BiDi, both with Debian's
python3-websocket, each with a fresh profile that the test removes. In each browser:

- each of the guide's single-scene pictures (the hero and the starting points), opened at its explorer
  address (tools/explorer/explorer_address.py), gives a canvas whose bytes are the picture's, and the last
  cell of each contact sheet at its own address gives the sheet's cell above its label;
- addresses out of range are refused with the renderer's message, shown as text and never as markup;
- the three goals give the looks they were asked for (the share kept by the fog's closed form, within half
  a percent); a run that moves every control raises no console error and makes no request but for the file
  itself and data: and blob: addresses; without WebAssembly SIMD the page says so.
"""

import base64
import json
import math
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import websocket  # Debian's python3-websocket
from PIL import Image  # Debian's python3-pil

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "explorer"))
import explorer_address  # noqa: E402

START_SECONDS = 60
# The largest picture, the hero at 960×540 with 16 samples, takes a few seconds on two cores.
RENDER_SECONDS = 180
WIDTH, HEIGHT = 1400, 1000


def end_process_group(process):
    """Ends a browser and every process it started (each starts in a group of its own), and returns once
    none is left: a child that outlived its parent would go on writing into the profile being removed."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)


class Chromium:
    """One page of Chromium, over the DevTools protocol; console errors and requests are collected."""

    def __init__(self, binary, profile):
        command = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
                   f"--window-size={WIDTH},{HEIGHT}", "--hide-scrollbars"]
        # Chromium's sandbox refuses to run as root.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        # Chromium keeps its singleton socket in a folder of its own under TMPDIR: the profile's, which the
        # test removes, so that a browser that does not get to remove it leaves nothing behind.
        self.process = subprocess.Popen(command + ["about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env=dict(os.environ, TMPDIR=profile), start_new_session=True)
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.monotonic() + START_SECONDS
        while not os.path.exists(port_file) or len(open(port_file).read().split()) < 2:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"Chromium did not start (exit {self.process.poll()})")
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
        self.socket = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], suppress_origin=True,
                                                  timeout=RENDER_SECONDS)
        self.next_id = 0
        self.errors, self.requests = [], []
        for domain in ("Runtime", "Log", "Network", "Page"):
            self.call(f"{domain}.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1, mobile=False)

    def event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            self.errors.append("console: " + " ".join(str(a.get("value", a.get("description"))) for a in params["args"]))
        elif method == "Runtime.exceptionThrown":
            self.errors.append("exception: " + json.dumps(params["exceptionDetails"])[:400])
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            self.errors.append("log: " + params["entry"]["text"])
        elif method == "Network.requestWillBeSent":
            self.requests.append(params["request"]["url"])

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]
            self.event(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:200]}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)

    def before_every_page(self, script):
        return self.call("Page.addScriptToEvaluateOnNewDocument", source=script)["identifier"]

    def forget_script(self, identifier):
        self.call("Page.removeScriptToEvaluateOnNewDocument", identifier=identifier)

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def close(self):
        end_process_group(self.process)


class Firefox:
    """One tab of Firefox, over WebDriver BiDi; console errors and requests are collected."""

    def __init__(self, binary, profile):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        # No first-run pages, updates or background connections: the page is the only thing the tab loads.
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for pref, value in (("browser.shell.checkDefaultBrowser", "false"), ("app.update.disabledForTesting", "true"),
                                ("browser.startup.homepage_override.mstone", '"ignore"'),
                                ("datareporting.policy.dataSubmissionEnabled", "false"),
                                ("toolkit.telemetry.reportingpolicy.firstRun", "false"),
                                ("browser.safebrowsing.update.enabled", "false"),
                                ("network.captive-portal-service.enabled", "false"),
                                ("network.connectivity-service.enabled", "false")):
                prefs.write(f"user_pref({json.dumps(pref)}, {value});\n")
        self.process = subprocess.Popen([binary, "--headless", "--no-remote", "--profile", profile,
                                         f"--remote-debugging-port={port}", f"--width={WIDTH}", f"--height={HEIGHT}"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", TMPDIR=profile),
                                        start_new_session=True)
        deadline = time.monotonic() + START_SECONDS
        while True:
            try:
                self.socket = websocket.create_connection(f"ws://127.0.0.1:{port}/session", suppress_origin=True,
                                                          timeout=RENDER_SECONDS)
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"Firefox did not start (exit {self.process.poll()})")
                time.sleep(0.2)
        self.next_id = 0
        self.errors, self.requests = [], []
        self.call("session.new", capabilities={})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
        self.call("session.subscribe", events=["log.entryAdded", "network.beforeRequestSent"])

    def event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "log.entryAdded" and params.get("level") == "error":
            self.errors.append(f"{params.get('type')}: {params.get('text')}")
        elif method == "network.beforeRequestSent":
            self.requests.append(params["request"]["url"])

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise RuntimeError(f"{method}: {message.get('error')}: {message.get('message')}")
                return message["result"]
            self.event(message)

    def evaluate(self, expression):
        # Every answer crosses as JSON text, so that its shape is the one Chromium's gives.
        result = self.call("script.evaluate", expression=f"(async () => JSON.stringify(await ({expression})))()",
                           target={"context": self.context}, awaitPromise=True, resultOwnership="none")
        if result.get("type") == "exception":
            raise RuntimeError(f"{expression[:200]}: {result['exceptionDetails'].get('text')}")
        value = result["result"].get("value")
        return None if value is None else json.loads(value)

    def open(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="none")

    def before_every_page(self, script):
        return self.call("script.addPreloadScript", functionDeclaration=f"() => {{ {script} }}")["script"]

    def forget_script(self, identifier):
        self.call("script.removePreloadScript", script=identifier)

    def close(self):
        try:
            self.call("session.end")
        except (RuntimeError, OSError, websocket.WebSocketException):
            pass
        end_process_group(self.process)


def wait_for(browser, expression, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = browser.evaluate(expression)
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.05)


def page_url(page, fragment):
    return "file://" + urllib.parse.quote(os.path.realpath(page)) + "#" + fragment


# The canvas's bytes, RGB, in base64: 2 MB of pixels cross the socket as one string.
CANVAS_BYTES = """(() => {
  const canvas = document.getElementById("view");
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const rgb = new Uint8Array(data.length / 4 * 3);
  for (let i = 0, j = 0; i < data.length; i += 4, j += 3) { rgb[j] = data[i]; rgb[j + 1] = data[i + 1]; rgb[j + 2] = data[i + 2]; }
  let text = "";
  for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
  return {width: canvas.width, height: canvas.height, rgb: btoa(text)};
})()"""


def open_fresh(browser, url):
    """Loads the page anew, as a double-click does: from another address only its fragment would change."""
    browser.open("about:blank")
    wait_for(browser, "location.href === 'about:blank' && document.readyState === 'complete'", START_SECONDS,
             "a blank page")
    browser.open(url)


def open_at(browser, page, fragment):
    """Opens the page at an address and waits for its final picture."""
    open_fresh(browser, page_url(page, fragment))
    done = f"document.getElementById('view') && document.getElementById('view').getAttribute('data-done') === {json.dumps(fragment)}"
    wait_for(browser, done, RENDER_SECONDS, f"the picture of #{fragment}")


def check_pictures(browser, page):
    failures = []
    pictures = ["hero.png"] + [p for p in explorer_address.single_scene_pictures() if p != "hero.png"]
    for picture in pictures:
        fragment = explorer_address.address(picture)
        started = time.monotonic()
        open_at(browser, page, fragment)
        seconds = time.monotonic() - started
        canvas = browser.evaluate(CANVAS_BYTES)
        with Image.open(os.path.join(explorer_address.PICTURES, picture)) as png:
            expected = png.convert("RGB")
        shown = base64.b64decode(canvas["rgb"])
        if (canvas["width"], canvas["height"]) != expected.size:
            failures.append(f"{picture}: the canvas is {canvas['width']}x{canvas['height']}, the picture {expected.size}")
            continue
        wanted = expected.tobytes()
        differing = sum(1 for i in range(0, len(wanted), 3) if wanted[i:i + 3] != shown[i:i + 3])
        if differing:
            failures.append(f"{picture}: {differing} of {len(wanted) // 3} pixels differ from the guide's picture")
        else:
            print(f"ok   {picture}: the canvas at #{fragment} is the picture's bytes ({seconds:.1f} s)")
    return failures


def sheet_cell(picture, index):
    """The box (left, top, width, height) of a contact sheet's cell in the sheet's picture, as
    mistbank-render lays the sheet out: cells row by row with a gap around each, the titles above (and
    beside, for rows), which take what the sheet has beyond its grid."""
    arguments = explorer_address.recorded()[picture]
    option = {arguments[i]: arguments[i + 1] for i in range(len(arguments) - 1) if arguments[i].startswith("--")}
    cells = explorer_address.cell_addresses(picture)
    if "--rows" in option:
        columns = len(option["--columns"].split(","))
    else:
        columns = min(len(cells), int(option.get("--wrap", len(cells)))) or len(cells)
    rows = -(-len(cells) // columns)
    gap = int(option.get("--gap", 2))
    width, height = (int(dict(part.split("=") for part in cells[index].split("&"))[key]) for key in ("width", "height"))
    with Image.open(os.path.join(explorer_address.PICTURES, picture)) as png:
        sheet_width, sheet_height = png.size
    left = sheet_width - (columns * width + (columns + 1) * gap)
    top = sheet_height - (rows * height + (rows + 1) * gap)
    return (left + gap + index % columns * (width + gap), top + gap + index // columns * (height + gap), width, height)


# The share of a cell above its label band, which the sheet draws over the picture.
CELL_UNLABELLED = 0.6


def check_sheet_cells(browser, page):
    """The last cell of each contact sheet, opened at its own address, is the sheet's cell above its label."""
    failures = []
    for picture in explorer_address.recorded():
        cells = explorer_address.cell_addresses(picture)
        if not cells:
            continue
        index = len(cells) - 1
        open_at(browser, page, cells[index])
        canvas = browser.evaluate(CANVAS_BYTES)
        left, top, width, height = sheet_cell(picture, index)
        rows = int(height * CELL_UNLABELLED)
        with Image.open(os.path.join(explorer_address.PICTURES, picture)) as png:
            wanted = png.convert("RGB").crop((left, top, left + width, top + rows)).tobytes()
        shown = base64.b64decode(canvas["rgb"])[:len(wanted)]
        if (canvas["width"], canvas["height"]) != (width, height) or shown != wanted:
            differing = sum(1 for i in range(0, len(wanted), 3) if wanted[i:i + 3] != shown[i:i + 3])
            failures.append(f"{picture} cell {index + 1}: the canvas at #{cells[index]} differs from the sheet's cell "
                            f"in {differing} pixels")
        else:
            print(f"ok   {picture} cell {index + 1}: the canvas at its address is the sheet's cell")
    return failures


# Addresses out of range, and the renderer's message for each; the last would be markup if the page let it.
REFUSALS = [
    ("samples=0", "samples: must lie between 1 and 256 per pixel"),
    ("color=1.5/0.5/0.5", "color: each of R, G, B must lie between 0 and 1"),
    ("scene=<img src=x onerror=alert(1)>", 'scene: "<img src=x onerror=alert(1)>" is none of the explorer\'s scenes'),
]


def check_refusals(browser, page):
    failures = []
    for fragment, message in REFUSALS:
        # The page falls back to its default view, whose picture is the empty fragment's.
        open_fresh(browser, page_url(page, fragment))
        wait_for(browser, "document.getElementById('view') && document.getElementById('view').getAttribute('data-done') === ''",
                 RENDER_SECONDS, f"the scene's own picture after #{fragment}")
        shown = browser.evaluate("""(() => { const m = document.getElementById("message");
            return {hidden: m.hidden, text: m.textContent, elements: m.querySelectorAll("*").length,
                    images: document.images.length}; })()""")
        if shown["hidden"] or message not in shown["text"]:
            failures.append(f"#{fragment}: the page says {shown['text']!r}, not {message!r}")
        elif shown["elements"] or shown["images"]:
            failures.append(f"#{fragment}: the message became markup")
        else:
            print(f"ok   #{fragment} refused: {shown['text']}")
    return failures


def depth_between(f, e, h0, h1, d):
    """The fog's depth between heights h0 and h1 above its ground along a ray whose height changes by d a unit
    of distance: the integral of (f·h)^(−e) dh / d; h1 infinite for the sky."""
    if math.isinf(h1):
        return h0 ** (1 - e) / (f ** e * (e - 1) * d)
    return (h1 ** (1 - e) - h0 ** (1 - e)) / (f ** e * (1 - e) * d)


# The three looks, each one goal from a starting view: the form, its inputs, and the closed form's share kept.
LOOKS = [
    ("a haze that half hides objects 100 units away", "", "goal-distance", {"distance": "100", "percent": "50"}, 0.5),
    ("a knee-high morning mist", "", "goal-mist", {"height": "0.5", "percent": "50", "exponent": "10"}, 0.5),
    ("a fog bank seen from above", "scene=valley-mist", "goal-mist", {"height": "2", "percent": "80", "exponent": "10"}, 0.2),
]

def look_share(form, inputs, view):
    """The share kept for the look by the closed form, from the settings and the camera the page shows."""
    f, e, g = view["falloff"], view["exponent"], view["ground_level"]
    camera, look_at = view["camera"], view["look_at"]
    if form == "goal-distance":
        return math.exp(-float(inputs["distance"]) * (f * (camera[1] - g)) ** -e)
    # The mist goal looks at its height above the floor, over the point where the line of sight meets the floor.
    forward = [b - a for a, b in zip(camera, look_at)]
    along = (view["floor"] - camera[1]) / forward[1]
    point = [camera[0] + forward[0] * along, view["floor"] + float(inputs["height"]), camera[2] + forward[2] * along]
    reach = math.dist(point, camera)
    return math.exp(-depth_between(f, e, camera[1] - g, point[1] - g, (point[1] - camera[1]) / reach))


def check_goals(browser, page):
    failures = []
    for name, start, form, inputs, wanted in LOOKS:
        open_at(browser, page, start)
        fill = "; ".join(f"document.querySelector('#{form} [name={key}]').value = {json.dumps(value)}"
                         for key, value in inputs.items())
        browser.evaluate(f"(() => {{ {fill}; document.querySelector('#{form} button').click(); }})()")
        values = browser.evaluate("""(() => ({answer: document.getElementById("goal-answer").textContent,
                                              hash: location.hash, view: window.explorerStats.view()}))()""")
        share = look_share(form, inputs, values["view"])
        if abs(share - wanted) > 0.005:
            failures.append(f"{name}: the page's answer ({values['answer']}) keeps {share:.4f} by the closed form, "
                            f"not {wanted}")
        else:
            print(f"ok   {name}: {values['answer']} (closed form keeps {100 * share:.2f} %; {values['hash']})")
    return failures


# Every control of the page, moved as a person moves it: sliders dragged, fields typed, the colour picked,
# the sun switched, the scene chosen, a preset pressed, the values copied and the pointer over the picture.
MOVE_EVERY_CONTROL = """(async () => {
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const fire = (element, type) => element.dispatchEvent(new Event(type, {bubbles: true}));
  for (const key of ["falloff", "exponent", "ground_level", "camera_height", "camera_tilt"]) {
    const slider = document.getElementById(key + "-slider");
    for (const position of [200, 400, 600, 500]) { slider.value = position; fire(slider, "input"); await pause(20); }
    fire(slider, "change");
    const field = document.getElementById(key + "-field");
    field.value = key === "falloff" ? "0.02" : field.value; fire(field, "change"); await pause(20);
  }
  for (const channel of ["r", "g", "b"]) {
    const field = document.getElementById("color-" + channel); field.value = "0.5"; fire(field, "change");
  }
  const picker = document.getElementById("color-picker"); picker.value = "#c0d0e0"; fire(picker, "input");
  const sun = document.getElementById("sun"); sun.checked = !sun.checked; fire(sun, "change");
  for (const key of ["width", "height", "samples"]) {
    const field = document.getElementById(key + "-field");
    field.value = {width: "200", height: "120", samples: "4"}[key]; fire(field, "change");
  }
  const scene = document.getElementById("scene"); scene.value = "thin-haze"; fire(scene, "change");
  document.querySelector("#presets button:nth-child(3)").click();
  document.getElementById("copy").click();
  const box = document.getElementById("view").getBoundingClientRect();
  document.getElementById("view").dispatchEvent(new PointerEvent("pointermove",
      {clientX: box.left + box.width / 2, clientY: box.top + box.height * 0.8, bubbles: true}));
  return {pointer: document.getElementById("pointer").textContent, values: document.getElementById("values").value,
          hash: location.hash};
})()"""


def allowed_request(url, page):
    return url.startswith(("data:", "blob:")) or urllib.parse.urlsplit(url)._replace(fragment="").geturl() == \
        urllib.parse.urlsplit(page_url(page, ""))._replace(fragment="").geturl()


def check_controls(browser, page):
    failures = []
    browser.errors.clear()
    browser.requests.clear()
    open_at(browser, page, "width=240&height=135&samples=4")
    moved = browser.evaluate(MOVE_EVERY_CONTROL)
    wait_for(browser, "document.getElementById('view').hasAttribute('data-done')", RENDER_SECONDS,
             "the picture after every control moved")
    if "keeps" not in moved["pointer"] or "Falloff" not in moved["values"] or "scene=valley-mist" not in moved["hash"]:
        failures.append(f"the controls did not all answer: {moved}")
    for error in browser.errors:
        failures.append(f"console error: {error}")
    for url in browser.requests:
        if not allowed_request(url, page):
            failures.append(f"a request for {url[:120]}")
    if not failures:
        print(f"ok   every control moved, no console error, {len(browser.requests)} requests, all of the file, "
              f"data: or blob: ({moved['hash']})")
    return failures


def check_without_simd(browser, page):
    script = browser.before_every_page("WebAssembly.validate = () => false;")
    try:
        open_fresh(browser, page_url(page, ""))
        shown = wait_for(browser, """(() => { const n = document.getElementById("no-simd");
            return n && !n.hidden && document.getElementById("explorer").hidden ? n.textContent : ""; })()""",
                         START_SECONDS, "the message without SIMD")
    finally:
        browser.forget_script(script)
    if "SIMD" not in shown or "user guide" not in shown:
        return [f"without SIMD the page says {shown!r}"]
    print("ok   without WebAssembly SIMD the page says so and points at the guide")
    return []


def main():
    kind, binary, page = sys.argv[1:4]
    quick = "--quick" in sys.argv[4:]
    if not os.access(binary, os.X_OK):
        print(f"FAIL no {kind} at {binary!r}: scripts/setup.sh installs it")
        return 1
    if not os.path.isfile(page):
        print(f"FAIL no page at {page}")
        return 1
    profile = tempfile.mkdtemp(prefix=f"explorer-{kind}-")
    failures = []
    try:
        browser = (Chromium if kind == "chromium" else Firefox)(binary, profile)
        try:
            failures += check_pictures(browser, page)
            failures += check_sheet_cells(browser, page)
            failures += check_refusals(browser, page)
            if not quick:
                failures += check_goals(browser, page)
                failures += check_controls(browser, page)
                failures += check_without_simd(browser, page)
        finally:
            browser.close()
    except (RuntimeError, OSError, websocket.WebSocketException) as error:
        failures.append(f"{kind}: {error}")
    finally:
        shutil.rmtree(profile)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
