#!/usr/bin/python3
"""The explorer's address of a guide picture, from the settings recorded for it.

  explorer_address.py [PICTURE...]

prints, for each picture named (every one when none is), its name and the address that opens the explorer at
its settings: explorer.html#falloff=...&exponent=...&color=R/G/B&ground_level=...&width=...&height=...
&samples=...&scene=NAME; for a contact sheet, one address a cell, row by row. The settings are the picture's
line in docs/pictures/pictures.list, its scene file's, and the plug-in's defaults where neither gives one;
the camera is the scene's own, so the address names none. A scene file that sets only the picture and the
fog is the default scene (the sheets'). A strip shows a keyed setting over time, which no single view has.

From Python: address(picture) gives a single picture's fragment (None for a sheet or strip),
cell_addresses(picture) a sheet's cells' fragments, single_scene_pictures() the pictures with an address.
"""

import os
import sys
import tomllib

# The one reader of the pictures' recorded settings, the one that makes and checks them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import mistbank_pictures  # noqa: E402

PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "pictures")
# Options that make a sheet or a strip of a scene rather than one picture of it.
SHEETS = ("--columns", "--rows", "--cells", "--strip")
# What a scene file or the command line leaves alone: the plug-in's defaults, the renderer's picture.
PLUGIN_DEFAULTS = {"falloff": 2.0, "exponent": 2.0, "color": [1.0, 1.0, 1.0], "ground_level": 0.0}
RENDERER_DEFAULTS = {"width": 480, "height": 270, "samples": 16}
# mistbank-render's options that an address carries, by their address keys.
OPTIONS = {"--falloff": "falloff", "--exponent": "exponent", "--color": "color", "--ground-level": "ground_level",
           "--width": "width", "--height": "height", "--samples": "samples"}
ORDER = ("falloff", "exponent", "color", "ground_level", "width", "height", "samples")


def recorded():
    """{picture: its mistbank-render arguments} from pictures.list."""
    return dict(mistbank_pictures.recorded_settings())


def explorer_scenes():
    """The scene files the explorer compiles in, by their stems: those of the single pictures, as
    tools/explorer/CMakeLists.txt finds them."""
    stems = set()
    for arguments in recorded().values():
        if "--scene" in arguments and not set(arguments) & set(SHEETS):
            stems.add(os.path.splitext(os.path.basename(arguments[arguments.index("--scene") + 1]))[0])
    return stems


def number(value):
    """The shortest text that reads back as the same number: 2 rather than 2.0."""
    value = float(value)
    return str(int(value)) if value.is_integer() and abs(value) < 1e15 else repr(value)


# The options of a sheet's layout, which change no cell's view.
LAYOUT = ("--wrap", "--title", "--gap")


def settings(arguments, sheets=False):
    """(scene name, {key: value}) of one picture, or None for a sheet (unless sheets), a strip or a view the
    address cannot carry."""
    scene, values = "default", {}
    values.update(PLUGIN_DEFAULTS)
    values.update(RENDERER_DEFAULTS)
    i = 0
    while i < len(arguments):
        option = arguments[i]
        if option in SHEETS[:3] and sheets or option in LAYOUT:
            i += 2
            continue
        if option in SHEETS:
            return None
        if option in ("-s", "--scene"):
            stem = os.path.splitext(os.path.basename(arguments[i + 1]))[0]
            with open(os.path.join(PICTURES, arguments[i + 1]), "rb") as file:
                text = tomllib.load(file)
            if stem in explorer_scenes():
                scene = stem
            elif not set(text) <= {"width", "height", "samples", "fog"}:
                return None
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
    return fragment(*found)


def fragment(scene, values):
    parts = []
    for key in ORDER:
        value = values[key]
        text = "/".join(number(v) for v in value) if key == "color" else number(value)
        parts.append(f"{key}={text}")
    if scene != "default":
        parts.append(f"scene={scene}")
    return "&".join(parts)


def sweep(text):
    """[(key, value), ...] of a sheet's "falloff=0.5,1,2" or "color=1/1/1,0.9/0.8/0.7"."""
    key, _, values = text.partition("=")
    return [(key, [float(c) for c in v.split("/")] if key == "color" else float(v)) for v in values.split(",")]


def cell_addresses(picture):
    """The fragments of a contact sheet's cells, row by row, or None when the picture is no sheet."""
    arguments = recorded()[picture]
    found = settings(arguments, sheets=True)
    if found is None:
        return None
    scene, values = found
    option = {arguments[i]: arguments[i + 1] for i in range(0, len(arguments) - 1, 2)}
    if "--cells" in option:
        cells = [[sweep(cell)[0]] for cell in option["--cells"].split(";")]
    elif "--columns" in option:
        columns = sweep(option["--columns"])
        rows = sweep(option["--rows"]) if "--rows" in option else [None]
        cells = [[column] + ([row] if row else []) for row in rows for column in columns]
    else:
        return None
    return [fragment(scene, dict(values, **dict(cell))) for cell in cells]


def single_scene_pictures():
    return [name for name in recorded() if address(name) is not None]


def main():
    names = sys.argv[1:] or list(recorded())
    for name in names:
        if name not in recorded():
            print(f"explorer_address.py: no recorded settings for {name}", file=sys.stderr)
            return 2
        single, cells = address(name), cell_addresses(name)
        if single:
            print(f"{name}\texplorer.html#{single}")
        for i, cell in enumerate(cells or []):
            print(f"{name} cell {i + 1}\texplorer.html#{cell}")
        if not single and not cells:
            print(f"{name}\t(a strip of frames: no single view)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
