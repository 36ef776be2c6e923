#!/usr/bin/python3
"""The explorer page's speed in headless Chromium: frames a second while a control moves, and the time to
the final picture once it rests.

  explorer_bench.py PAGE [--chromium PATH] [--seconds S] [--rests N]

Opens PAGE (build/wasm/tools/explorer/explorer.html) at 320×180 with 16 samples, then drags the Falloff
slider for S seconds (an input event every 4 ms, faster than any hand) and counts the one-sample pictures
the page finishes meanwhile; then, N times, moves the slider once and times from that move until the
16-sample picture is final (its canvas's data-done). Prints the page's render workers, the frames a second
(and the median time a worker renders its band of a one-sample picture in), and the median and worst time
to 16 samples. The page starts one worker a core, 2 to 4: under taskset -c 0,1 it sees two cores.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests"))
import explorer_browser  # noqa: E402

FRAGMENT = "width=320&height=180&samples=16"

DRAG = """(async () => {
  const slider = document.getElementById("falloff-slider");
  const stats = window.explorerStats;
  const before = stats.previews, started = performance.now();
  let position = 300, step = 3;
  await new Promise((done) => {
    const timer = setInterval(() => {
      position += step;
      if (position > 700 || position < 300) step = -step;
      slider.value = position;
      slider.dispatchEvent(new Event("input", {bubbles: true}));
      if (performance.now() - started > %d) { clearInterval(timer); done(); }
    }, 4);
  });
  const seconds = (performance.now() - started) / 1000;
  const bands = stats.renders.slice().sort((a, b) => a - b);
  return {frames: stats.previews - before, seconds, workers: stats.workers, band: bands[bands.length >> 1]};
})()"""

# One move of the slider, released, then the time until the final picture of the view it made.
REST = """(async () => {
  const slider = document.getElementById("falloff-slider");
  const canvas = document.getElementById("view");
  slider.value = %d;
  const started = performance.now();
  slider.dispatchEvent(new Event("input", {bubbles: true}));
  slider.dispatchEvent(new Event("change", {bubbles: true}));
  while (!canvas.hasAttribute("data-done")) await new Promise((done) => setTimeout(done, 1));
  return performance.now() - started;
})()"""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("page")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--rests", type=int, default=10)
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="explorer-bench-")
    try:
        browser = explorer_browser.Chromium(args.chromium, profile)
        try:
            explorer_browser.open_at(browser, args.page, FRAGMENT)
            drag = browser.evaluate(DRAG % int(args.seconds * 1000))
            explorer_browser.wait_for(browser, "document.getElementById('view').hasAttribute('data-done')", 60,
                                      "the picture after the drag")
            rests = [browser.evaluate(REST % (350 + 30 * i)) for i in range(args.rests)]
        finally:
            browser.close()
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    print(f"cores {os.cpu_count()}, render workers {drag['workers']}, picture 320x180")
    print(f"while the Falloff moves: {drag['frames']} one-sample pictures in {drag['seconds']:.2f} s: "
          f"{drag['frames'] / drag['seconds']:.1f} frames a second; a worker's band of 180/{drag['workers']} rows "
          f"takes {drag['band']:.1f} ms (median)")
    print(f"from a move to the final 16-sample picture: median {statistics.median(rests):.0f} ms, "
          f"worst {max(rests):.0f} ms over {len(rests)} moves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
