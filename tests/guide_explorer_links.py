#!/usr/bin/python3
"""The user guide's links to the fog explorer open it at the settings of the pictures above them.

  guide_explorer_links.py RENDERER [--emulator RUNNER]

Under every picture of a scene in docs/user-guide.md stands a line of links to explorer.html, one for the
picture, or one for each cell of a contact sheet or frame of a strip, in the order the picture shows them.
Each link's address (explorer.html#falloff=F&exponent=E&color=R/G/B&ground_level=G&width=W&height=H&
samples=S&scene=NAME) must name the values the picture was rendered with: its line of
docs/pictures/pictures.list, its scene file and, for what neither sets, the plug-in's defaults and the
renderer's (samples per pixel and frames per second, read from its --help). The guide's first screen and
each setting's section link to the explorer too. Where the explorer's own address script
(tools/explorer/explorer_address.py) gives a picture an address, it must name the same settings.
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tomllib
import urllib.parse

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
ADDRESS_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "explorer")
PICTURES = os.path.join(DOCS, "pictures")
# The one reader of the pictures' recorded settings, the one that makes and checks them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from mistbank_pictures import recorded_settings  # noqa: E402
EXPLORER = "explorer.html"
# The plug-in's defaults (Falloff 2, Exponent 2, a white Fog Color, Ground Level 0).
PLUGIN_DEFAULTS = {"falloff": 2.0, "exponent": 2.0, "color": (1.0, 1.0, 1.0), "ground_level": 0.0}
KEYS = ("falloff", "exponent", "color", "ground_level", "width", "height", "samples", "scene")
# A scene file that sets no more than these is the renderer's default scene: the explorer calls it "default".
PLAIN_SCENE_KEYS = {"width", "height", "samples", "fps", "frames", "fog"}
SETTING_SECTIONS = ("### Falloff", "### Exponent", "### Fog Color", "### Ground Level")
IMAGE = re.compile(r"^!\[[^\]]*\]\(pictures/([^)\s]+\.png)\)$")
LINK = re.compile(r"\[([^\]]*)\]\(([^)\s]+)\)")
SWEPT = {"falloff": "falloff", "exponent": "exponent", "color": "color", "ground_level": "ground_level"}


def option(arguments, name):
    return arguments[arguments.index(name) + 1] if name in arguments else None


def value_of(key, text):
    if key == "color":
        return tuple(float(c) for c in text.split("/"))
    if key in ("width", "height", "samples"):
        return int(text)
    if key == "scene":
        return text
    return float(text)


def keyed_value(setting, time):
    """A scene file's setting at a time: constant, or linear between its keys as the host's envelopes are."""
    if not (isinstance(setting, list) and setting and isinstance(setting[0], dict)):
        return setting
    keys = sorted(((key["time"], key["value"]) for key in setting), key=lambda key: key[0])
    if time <= keys[0][0]:
        return keys[0][1]
    for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
        if time <= t1:
            share = (time - t0) / (t1 - t0)
            if isinstance(v0, list):
                return [a + (b - a) * share for a, b in zip(v0, v1)]
            return v0 + (v1 - v0) * share
    return keys[-1][1]


def picture_views(name, arguments, defaults):
    """The settings of each view the picture shows, in the order it shows them, or a problem."""
    scene_name, scene = "default", {}
    scene_file = option(arguments, "--scene")
    if scene_file:
        with open(os.path.join(PICTURES, scene_file), "rb") as source:
            scene = tomllib.load(source)
        if not set(scene) <= PLAIN_SCENE_KEYS:
            scene_name = os.path.splitext(scene_file)[0]
    fog = scene.get("fog", {})
    base = {"scene": scene_name, "samples": scene.get("samples", int(defaults["samples"]))}
    for key in ("width", "height"):
        if key not in scene and option(arguments, "--" + key) is None:
            return None, f"{name}: its {key} is recorded neither in pictures.list nor in its scene file"
        base[key] = scene.get(key)
    for key in ("width", "height", "samples"):
        if option(arguments, "--" + key) is not None:
            base[key] = int(option(arguments, "--" + key))

    def at_time(time):
        view = dict(base)
        for key, default in PLUGIN_DEFAULTS.items():
            value = keyed_value(fog.get(key, default), time)
            view[key] = tuple(value) if key == "color" else float(value)
        for key in PLUGIN_DEFAULTS:
            given = option(arguments, "--" + key.replace("_", "-"))
            if given is not None:
                view[key] = value_of(key, given.replace(",", "/"))
        return view

    if option(arguments, "--strip"):
        count = int(option(arguments, "--strip"))
        frames = scene.get("frames", [0, 0])
        first, last = (frames, frames) if isinstance(frames, int) else frames
        if count < 2 or (last - first) % (count - 1):
            return None, f"{name}: its frames do not fall on whole frames"
        fps = scene.get("fps", defaults["fps"])
        return [at_time((first + i * (last - first) // (count - 1)) / fps) for i in range(count)], None
    view = at_time(0.0)
    cells = []
    if option(arguments, "--cells"):
        for cell in option(arguments, "--cells").split(";"):
            key, text = cell.split("=", 1)
            cells.append({**view, key: value_of(key, text)})
        return cells, None
    if option(arguments, "--columns"):
        column_key, column_values = option(arguments, "--columns").split("=", 1)
        rows = [(None, None)]
        if option(arguments, "--rows"):
            row_key, row_values = option(arguments, "--rows").split("=", 1)
            rows = [(row_key, value_of(row_key, text)) for text in row_values.split(",")]
        for row_key, row_value in rows:
            for text in column_values.split(","):
                cell = {**view, column_key: value_of(column_key, text)}
                if row_key:
                    cell[row_key] = row_value
                cells.append(cell)
        return cells, None
    return [view], None


def address_settings(target, scene_optional=False):
    """The settings an explorer address names, or a problem. Every key once; the explorer's own script
    leaves out the scene when it is the default one (scene_optional)."""
    page, _, fragment = target.partition("#")
    if page != EXPLORER:
        return None, f"{target} is not an address of {EXPLORER}"
    pairs = urllib.parse.parse_qsl(fragment, keep_blank_values=True, strict_parsing=True)
    if scene_optional and "scene" not in [key for key, _ in pairs]:
        pairs.append(("scene", "default"))
    names = [key for key, _ in pairs]
    if sorted(names) != sorted(KEYS):
        return None, f"{target} names {names}, not each of {list(KEYS)} once"
    try:
        return {key: value_of(key, text) for key, text in pairs}, None
    except ValueError as error:
        return None, f"{target}: {error}"


def same(expected, found):
    if isinstance(expected, tuple):
        return len(expected) == len(found) and all(same(e, f) for e, f in zip(expected, found))
    if isinstance(expected, float):
        return math.isclose(expected, found, rel_tol=0, abs_tol=1e-12)
    return expected == found


def links_under_pictures(guide_lines):
    """{picture: the explorer links of the paragraph right under it}."""
    found = {}
    for i, line in enumerate(guide_lines):
        image = IMAGE.match(line.strip())
        if not image:
            continue
        paragraph = []
        for following in guide_lines[i + 1:]:
            if not following.strip() and paragraph:
                break
            if following.strip():
                paragraph.append(following)
        targets = [target for _, target in LINK.findall(" ".join(paragraph))]
        found[image.group(1)] = [t for t in targets if t.split("#")[0] == EXPLORER]
    return found


def renderer_default(help_text, name):
    """The renderer's value of an option that a scene does not set, from its --help, or None."""
    at = help_text.find(name + " ")
    found = re.search(r"\((?:default:? )?([\d.]+)\)|default:? ([\d.]+)", help_text[at:at + 300]) if at >= 0 else None
    return float(found.group(1) or found.group(2)) if found else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("renderer")
    parser.add_argument("--emulator")
    args = parser.parse_args()
    runner = [args.emulator] if args.emulator else []

    result = subprocess.run(runner + [args.renderer, "--help"], capture_output=True, text=True)
    defaults = {name: renderer_default(result.stdout, "--" + name) for name in ("samples", "fps")}
    if result.returncode != 0 or None in defaults.values():
        print(f"FAIL {args.renderer} --help states no default for --samples or --fps")
        return 1
    with open(os.path.join(DOCS, "user-guide.md"), encoding="utf-8") as guide:
        text = guide.read()
    lines = text.splitlines()
    failures = []
    under = links_under_pictures(lines)
    checked = 0
    for name, arguments in recorded_settings():
        views, problem = picture_views(name, arguments, defaults)
        if problem:
            failures.append(problem)
            continue
        if name not in under:
            continue  # a picture the guide does not show
        links = under[name]
        if len(links) != len(views):
            failures.append(f"{name}: {len(links)} explorer links under it, for {len(views)} views")
            continue
        for number, (target, view) in enumerate(zip(links, views), 1):
            settings, problem = address_settings(target)
            if problem:
                failures.append(f"{name}, link {number}: {problem}")
                continue
            wrong = [f"{key} {settings[key]} (rendered with {view[key]})" for key in KEYS
                     if not same(view[key], settings[key])]
            if wrong:
                failures.append(f"{name}, link {number}: " + ", ".join(wrong))
            checked += 1
    shown_scenes = [name for name, _ in recorded_settings() if name in under]
    if len(shown_scenes) < 10:
        failures.append(f"only {len(shown_scenes)} pictures of pictures.list found under their images in the guide")

    first_screen = text[:text.find("\n## ")]
    if EXPLORER not in [t.split("#")[0] for _, t in LINK.findall(first_screen)]:
        failures.append("the guide's first screen does not link to the explorer")
    for heading in SETTING_SECTIONS:
        at = text.find("\n" + heading + "\n")
        section = text[at:text.find("\n#", at + 1)] if at >= 0 else ""
        if at < 0 or not any(t.split("#")[0] == EXPLORER for _, t in LINK.findall(section)):
            failures.append(f"the section {heading!r} does not link to the explorer")

    compared = None
    if os.path.exists(os.path.join(ADDRESS_SCRIPT, "explorer_address.py")):
        compared, differing = compare_with_address_script(defaults)
        failures += differing

    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"ok   {checked} explorer links open the settings of the pictures above them"
              + (f"; the explorer's address script agrees on {compared} pictures" if compared is not None else ""))
    return 1 if failures else 0


def compare_with_address_script(defaults):
    """(pictures compared, failures): the explorer's address of each picture it gives one against its view."""
    sys.path.insert(0, ADDRESS_SCRIPT)
    import explorer_address  # noqa: E402  the explorer's own, beside its page's sources
    compared, failures = 0, []
    for name, arguments in recorded_settings():
        fragment = explorer_address.address(name)
        if fragment is None:
            continue
        views, problem = picture_views(name, arguments, defaults)
        if problem or len(views) != 1:
            failures.append(f"{name}: explorer_address.py gives one address, the picture shows "
                            f"{problem or len(views)} views")
            continue
        settings, problem = address_settings(EXPLORER + "#" + fragment, scene_optional=True)
        wrong = problem or ", ".join(f"{key} {settings[key]} (rendered with {views[0][key]})" for key in KEYS
                                     if not same(views[0][key], settings[key]))
        if wrong:
            failures.append(f"{name}: explorer_address.py's address: {wrong}")
        compared += 1
    return compared, failures


if __name__ == "__main__":
    sys.exit(main())
