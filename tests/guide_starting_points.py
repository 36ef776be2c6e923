#!/usr/bin/python3
"""The user guide's starting points are the settings of the pictures that show them.

  guide_starting_points.py

Reads the table of looks in docs/user-guide.md (Look, Falloff, Exponent, Fog Color, Ground Level with the
floor at 0) and compares each row with the scene file of its picture, docs/pictures/<look>.toml: a reader
who types the table's values gets the fog of the picture beside it.
"""

import os
import re
import sys
import tomllib

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
HEADER = "| Look | Falloff | Exponent | Fog Color | Ground Level (floor at 0) |"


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


def main():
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
        fog, floor = settings.get("fog", {}), settings.get("ground", {}).get("height", 0.0)
        guide_values = {"falloff": number(falloff), "exponent": number(exponent),
                        "color": [number(c) for c in re.findall(r"[−\-\d.]+", color)],
                        "ground_level": number(ground_level)}
        for key, value in guide_values.items():
            if fog.get(key) != value:
                failures.append(f"{look}: the guide says {key} {value}, the scene file {fog.get(key)}")
        if floor != 0:
            failures.append(f"{look}: the scene's floor lies at {floor}, the table's heights assume 0")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"ok   {len(rows)} starting points are their pictures' settings")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
