#!/usr/bin/python3
"""The explorer's address of a guide picture, from the settings recorded for it.

  explorer_address.py [PICTURE...]

prints, for each single-scene picture named (every one when none is), its name and the fragment that opens
the explorer at its settings: explorer.html#falloff=...&exponent=...&color=R/G/B&ground_level=...&width=...
&height=...&samples=...&scene=NAME. The settings are the picture's line in docs/pictures/pictures.list, its
scene file's, and the plug-in's defaults where neither gives one; the camera is the scene's own, so the
address names none. Contact sheets and strips are many views, not one, and have no address.

From Python: address(picture) gives the fragment, single_scene_pictures() the pictures that have one.
"""

import os
import shlex
import sys
import tomllib

PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "pictures")
# The explorer's scenes: the renderer's default one and the scene files it compiles in.
SCENES = ("hero", "thick-ground-fog", "thin-haze", "valley-mist")
# What a scene file or the command line leaves alone: the plug-in's defaults, the renderer's picture.
PLUGIN_DEFAULTS = {"falloff": 2.0, "exponent": 2.0, "color": [1.0, 1.0, 1.0], "ground_level": 0.0}
RENDERER_DEFAULTS = {"width": 480, "height": 270, "samples": 16}
# mistbank-render's options that an address carries, by their address keys.
OPTIONS = {"--falloff": "falloff", "--exponent": "exponent", "--color": "color", "--ground-level": "ground_level",
           "--width": "width", "--height": "height", "--samples": "samples"}
ORDER = ("falloff", "exponent", "color", "ground_level", "width", "height", "samples")


def recorded():
    """{picture: its mistbank-render arguments} from pictures.list."""
    pictures = {}
    with open(os.path.join(PICTURES, "pictures.list"), encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if line and not line.startswith("#"):
                name, *arguments = shlex.split(line)
                pictures[name] = arguments
    return pictures


def number(value):
    """The shortest text that reads back as the same number: 2 rather than 2.0."""
    value = float(value)
    return str(int(value)) if value.is_integer() and abs(value) < 1e15 else repr(value)


def settings(arguments):
    """(scene name, {key: value}) of one picture, or None for a sheet, a strip or another scene."""
    scene, values = "default", {}
    values.update(PLUGIN_DEFAULTS)
    values.update(RENDERER_DEFAULTS)
    i = 0
    while i < len(arguments):
        option = arguments[i]
        if option in ("--columns", "--rows", "--cells", "--strip"):
            return None
        if option in ("-s", "--scene"):
            stem = os.path.splitext(os.path.basename(arguments[i + 1]))[0]
            if stem not in SCENES:
                return None
            scene = stem
            with open(os.path.join(PICTURES, arguments[i + 1]), "rb") as file:
                text = tomllib.load(file)
            for key in ("width", "height", "samples"):
                if key in text:
                    values[key] = text[key]
            for key, value in text.get("fog", {}).items():
                if isinstance(value, list) and value and isinstance(value[0], dict):
                    return None  # keyed over time: no single view
                values[key] = value
        elif option in OPTIONS:
            key = OPTIONS[option]
            value = arguments[i + 1]
            values[key] = [float(v) for v in value.split(",")] if key == "color" else float(value)
        else:
            return None  # a setting the explorer's address does not carry
        i += 2
    return scene, values


def address(picture):
    """The fragment of a picture's explorer address, or None when it has none."""
    found = settings(recorded()[picture])
    if found is None:
        return None
    scene, values = found
    parts = []
    for key in ORDER:
        value = values[key]
        text = "/".join(number(v) for v in value) if key == "color" else number(value)
        parts.append(f"{key}={text}")
    if scene != "default":
        parts.append(f"scene={scene}")
    return "&".join(parts)


def single_scene_pictures():
    return [name for name in recorded() if address(name) is not None]


def main():
    names = sys.argv[1:] or single_scene_pictures()
    for name in names:
        if name not in recorded():
            print(f"explorer_address.py: no recorded settings for {name}", file=sys.stderr)
            return 2
        fragment = address(name)
        print(f"{name}\t{'explorer.html#' + fragment if fragment else '(a sheet or strip: no single address)'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
