#!/usr/bin/python3
"""The user guide as one HTML page beside its pictures, made from docs/user-guide.md.

  guide_html.py FOLDER VERSION LINK=TARGET...

Writes FOLDER/user-guide.html and copies every picture the guide shows into FOLDER/pictures. The Markdown
stays the one source: the page is Python-Markdown's (Debian's python3-markdown) rendering of it, with a
style sheet of its own. Each LINK=TARGET rewrites a relative link of the guide to where the release puts
the file (../CHANGELOG.md=../CHANGELOG.txt); any other relative link, apart from the pictures, the
page's own headings and the fog explorer beside the page, is refused, so that no link in the release
leads nowhere.
"""

import html
import os
import re
import shutil
import sys

import markdown  # Debian's python3-markdown

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")

STYLE = """
body { font-family: "Segoe UI", "DejaVu Sans", Arial, sans-serif; line-height: 1.5; color: #222;
       max-width: 60em; margin: 0 auto; padding: 1em 2em 4em; }
h1, h2, h3 { line-height: 1.2; }
h2 { border-bottom: 1px solid #ccc; padding-bottom: 0.2em; margin-top: 2em; }
img { max-width: 100%; height: auto; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; vertical-align: top; }
th { background: #f2f2f2; }
code, pre { font-family: Consolas, "DejaVu Sans Mono", monospace; font-size: 0.92em; }
pre { background: #f6f6f6; padding: 0.6em 0.9em; overflow-x: auto; }
"""

# The fog explorer, which the release puts beside the page; its links carry the settings in their fragment.
EXPLORER = "explorer.html"
LINK = re.compile(r"(!?)\[([^\]]*)\]\(([^)\s]+)\)")


def rewrite_links(text, targets):
    """The guide's relative links as the release lays out its files; the pictures it shows."""
    pictures, refused = [], []

    def rewrite(match):
        image, label, target = match.groups()
        if target.startswith(("#", "http://", "https://", "mailto:")):
            return match.group(0)
        if target in targets:
            return f"{image}[{label}]({targets[target]})"
        if not image and target.split("#")[0] == EXPLORER:
            return match.group(0)
        if image and target.startswith("pictures/") and target.endswith(".png"):
            pictures.append(target)
            return match.group(0)
        refused.append(target)
        return match.group(0)

    return LINK.sub(rewrite, text), pictures, refused


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    folder, version = sys.argv[1], sys.argv[2]
    targets = dict(argument.split("=", 1) for argument in sys.argv[3:])
    with open(os.path.join(DOCS, "user-guide.md"), encoding="utf-8") as source:
        text = source.read()
    text, pictures, refused = rewrite_links(text, targets)
    if refused:
        print(f"guide_html.py: the guide links to {sorted(set(refused))}, which the release does not hold",
              file=sys.stderr)
        return 1
    missing = [p for p in pictures if not os.path.isfile(os.path.join(DOCS, p))]
    if missing:
        print(f"guide_html.py: the guide shows {missing}, which docs/ does not hold", file=sys.stderr)
        return 1
    # toc gives every heading the id that the guide's own #links use.
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc"], output_format="html")
    title = html.escape(f"VX_Mistbank {version} user guide")
    page = (f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            f'<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f"<title>{title}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    os.makedirs(os.path.join(folder, "pictures"), exist_ok=True)
    with open(os.path.join(folder, "user-guide.html"), "w", encoding="utf-8", newline="\n") as out:
        out.write(page)
    for picture in sorted(set(pictures)):
        shutil.copyfile(os.path.join(DOCS, picture), os.path.join(folder, picture))
    return 0


if __name__ == "__main__":
    sys.exit(main())
