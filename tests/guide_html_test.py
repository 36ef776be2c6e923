#!/usr/bin/python3
"""What tools/guide_html.py lets into the release's HTML guide, for every form a link can take in Markdown.

  guide_html_test.py

Each case is a line of Markdown: the links and pictures it may keep (rewritten as the release lays out its
files), or what it must refuse: a target the release does not hold, a path that leads out of the guide's
folder, an address of another scheme, raw HTML.
"""

import importlib.util
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
spec = importlib.util.spec_from_file_location("guide_html", os.path.join(ROOT, "tools", "guide_html.py"))
guide_html = importlib.util.module_from_spec(spec)
spec.loader.exec_module(guide_html)

# As scripts/release.sh calls it.
TARGETS = {"../CHANGELOG.md": "../CHANGELOG.txt", "explorer.html": "explorer.html"}

# (Markdown, what the page must hold) for what is kept.
KEPT = [
    ("[changes](../CHANGELOG.md)", 'href="../CHANGELOG.txt"'),
    ('[changes](../CHANGELOG.md "what changed")', 'href="../CHANGELOG.txt"'),
    ("[changes](<../CHANGELOG.md>)", 'href="../CHANGELOG.txt"'),
    ("[changes][c]\n\n[c]: ../CHANGELOG.md", 'href="../CHANGELOG.txt"'),
    ("[try it](explorer.html#falloff=2&exponent=2)", 'href="explorer.html#falloff=2&amp;exponent=2"'),
    ("[up](#the-settings)", 'href="#the-settings"'),
    ("<https://www.lightwave3d.com/>", 'href="https://www.lightwave3d.com/"'),
    ("![the hero](pictures/hero.png)", 'src="pictures/hero.png"'),
    ("fog &amp; haze &#215; 2 <!-- a note for the tests -->", "&amp; haze &#215; 2"),
]

# (Markdown, what the refusal names) for what is refused.
REFUSED = [
    ('[x](missing.md "t")', "missing.md"),
    ("[x](<missing file.md>)", "missing file.md"),
    ("[x][r]\n\n[r]: missing.md", "missing.md"),
    ("<missing.md>", None),  # not a link in Markdown: raw HTML
    ("[x](javascript:alert(1))", "javascript:alert(1)"),
    ("[x](file:///etc/passwd)", "file:///etc/passwd"),
    ("![x](data:image/png;base64,AAAA)", "data:image/png;base64,AAAA"),
    ("![x](pictures/../../tools/../docs/pictures/hero.png)", "pictures/../../tools/../docs/pictures/hero.png"),
    ("![x](pictures/./hero.png)", "pictures/./hero.png"),
    ("![x](pictures//hero.png)", "pictures//hero.png"),
    ("![x](pictures\\hero.png)", "pictures\\hero.png"),
    ("![x](pictures/hero.png?v=2)", "pictures/hero.png?v=2"),
    ("![x](../CHANGELOG.md/../../x.png)", "../CHANGELOG.md/../../x.png"),
    ("[x](pictures/hero.png)", "pictures/hero.png"),  # a picture is shown, not linked
    ("[x](//example.com/x)", "//example.com/x"),
    ('<a href="javascript:alert(1)">x</a>', None),
    ('<img src="pictures/hero.png" onerror="alert(1)">', None),
    ("<script>alert(1)</script>", None),
    ("text <b>bold</b>", None),
    ("<!-- a comment --><script>alert(1)</script>", None),
]


def main():
    failures = []
    for text, shown in KEPT:
        body, pictures, refused, raw = guide_html.render(text, TARGETS)
        if refused or raw or shown not in body:
            failures.append(f"{text!r}: refused {refused}, raw {raw}, page {body!r}")
    for text, named in REFUSED:
        body, pictures, refused, raw = guide_html.render(text, TARGETS)
        if named is None and not raw:
            failures.append(f"{text!r}: raw HTML not refused, page {body!r}")
        if named is not None and named not in refused:
            failures.append(f"{text!r}: not refused (refused {refused}), page {body!r}")
        if pictures:
            failures.append(f"{text!r}: copies {pictures}")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"ok   {len(KEPT)} kept and {len(REFUSED)} refused forms of links and raw HTML")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
