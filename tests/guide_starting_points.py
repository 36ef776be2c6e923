#!/usr/bin/python3
"""The user guide's starting points are the settings of the pictures that show them.

  guide_starting_points.py [--emulator RUNNER] RENDERER

Reads the table of looks in docs/user-guide.md (Look, Falloff, Exponent, Fog Color, and the Ground Level
measured from the floor, as an artist sets it in the host) and compares each row with the scene file of its
picture, docs/pictures/<look>.toml: a reader who types the table's values gets the fog of the picture beside
it. A scene file without `[ground] height` has the renderer's default floor, which its --help states.
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tomllib

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
HEADER = "| Look | Falloff | Exponent | Fog Color | Ground Level (from the floor) |"
# The scene files hold decimals as written; the table rounds nothing, so only the arithmetic of
# ground_level − floor height may differ.
TOLERANCE = 1e-9


def number(text):
    return float(text.replace("−", "-"))


def table_rows(guide):
    lines = guide.splitlines()
    if HEADER not in lines:
        return None
    rows = []
    for line in lines[lines.index(HEADER) + 2:]:
        if not line.startswith("|"):
            break
        rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows


def default_floor(runner, renderer):
    """The floor's height in a scene that does not set it, from the renderer's own --help."""
    result = subprocess.run(runner + [renderer, "--help"], capture_output=True, text=True)
    found = re.search(r"^\s*--floor \S+\s+[^\n]*\(default (-?[\d.]+)\)\s*$", result.stdout, re.MULTILINE)
    if result.returncode != 0 or not found:
        return None
    return float(found.group(1))


def same(guide_value, scene_value):
    if isinstance(guide_value, list):
        return (isinstance(scene_value, list) and len(guide_value) == len(scene_value) and
                all(same(g, s) for g, s in zip(guide_value, scene_value)))
    return isinstance(scene_value, (int, float)) and math.isclose(guide_value, scene_value, abs_tol=TOLERANCE)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emulator")
    parser.add_argument("renderer")
    args = parser.parse_args()
    runner = [args.emulator] if args.emulator else []

    floor_default = default_floor(runner, args.renderer)
    if floor_default is None:
        print(f"FAIL {args.renderer} --help states no default for --floor")
        return 1
    with open(os.path.join(DOCS, "user-guide.md"), encoding="utf-8") as guide:
        rows = table_rows(guide.read())
    if not rows:
        print(f"FAIL no table of looks under {HEADER!r} in the guide")
        return 1
    failures = []
    for look, falloff, exponent, color, ground_level in rows:
        scene_file = os.path.join(DOCS, "pictures", look.lower().replace(" ", "-") + ".toml")
        if not os.path.exists(scene_file):
            failures.append(f"{look}: no scene file {os.path.relpath(scene_file, DOCS)}")
            continue
        with open(scene_file, "rb") as scene:
            settings = tomllib.load(scene)
        fog = settings.get("fog", {})
        floor = settings.get("ground", {}).get("height", floor_default)
        # A look is typed into the host as it stands in the table: the file must say each setting
        # rather than leave it to the plug-in's default, which the table would then have to repeat.
        scene_values = {key: fog.get(key) for key in ("falloff", "exponent", "color", "ground_level")}
        if isinstance(scene_values["ground_level"], (int, float)):
            scene_values["ground_level"] -= floor
        guide_values = {"falloff": number(falloff), "exponent": number(exponent),
                        "color": [number(c) for c in re.findall(r"[−\-\d.]+", color)],
                        "ground_level": number(ground_level)}
        for key, value in guide_values.items():
            if not same(value, scene_values[key]):
                what = "ground_level − floor" if key == "ground_level" else key
                failures.append(f"{look}: the guide says {what} {value}, the scene file {scene_values[key]}"
                                f" (floor at {floor})")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"ok   {len(rows)} starting points are their pictures' settings (default floor {floor_default})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
