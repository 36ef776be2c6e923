#!/usr/bin/python3
"""The user guide as one HTML page beside its pictures, made from docs/user-guide.md.

  guide_html.py FOLDER VERSION LINK=TARGET...

Writes FOLDER/user-guide.html and copies every picture the guide shows into FOLDER/pictures. The Markdown
stays the one source: the page is Python-Markdown's (Debian's python3-markdown) rendering of it, with a
style sheet of its own. Each LINK=TARGET rewrites a relative link of the guide to where the release puts
the file (../CHANGELOG.md=../CHANGELOG.txt; a #fragment is kept); any other relative link, apart from the
pictures (pictures/NAME.png) and the page's own headings, is refused, whatever its Markdown form, so that
no link in the release leads nowhere or out of its folder. Raw HTML other than comments and character
references is refused too.
"""

import html
import os
import posixpath
import re
import shutil
import sys
import urllib.parse

import markdown  # Debian's python3-markdown
from markdown.treeprocessors import Treeprocessor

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

# Raw HTML the guide may carry: character references, and comments (notes to the tests). Any other tag is
# refused: the page shows what the Markdown says, and no script, handler or link slips past the checks.
HARMLESS_HTML = re.compile(r"&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);|<!--(?:(?!-->).)*-->\s*", re.S)


class Links(Treeprocessor):
    """Every link and picture of the rendered guide, whatever its Markdown form (inline, titled, angle
    brackets, reference, autolink): rewritten to where the release puts the file, or refused."""

    def __init__(self, md, targets):
        super().__init__(md)
        self.targets, self.pictures, self.refused = targets, [], []

    def run(self, root):
        for element in root.iter():
            attribute = {"a": "href", "img": "src"}.get(element.tag)
            if attribute and element.get(attribute) is not None:
                element.set(attribute, self.resolve(element.get(attribute), element.tag == "img"))

    def resolve(self, target, image):
        parts = urllib.parse.urlsplit(target)
        if parts.scheme in ("http", "https", "mailto") or (not parts.scheme and target.startswith("#")):
            return target
        if parts.scheme or parts.netloc or parts.query or "\\" in target:
            self.refused.append(target)
            return target
        fragment = "#" + parts.fragment if parts.fragment else ""
        if parts.path in self.targets:
            return self.targets[parts.path] + fragment
        # A picture lies in pictures/ and names it plainly: no "..", no "." and no doubled slash, which
        # could lead out of the folder the pictures are copied to.
        path = parts.path
        if image and target == path and path.startswith("pictures/") and path.endswith(".png") and \
                posixpath.normpath(path) == path:
            self.pictures.append(path)
            return target
        self.refused.append(target)
        return target


def render(text, targets):
    """The guide's page body, the pictures it shows, the links the release would not hold and the raw HTML
    it would carry."""
    md = markdown.Markdown(extensions=["tables", "fenced_code", "toc"], output_format="html")
    links = Links(md, targets)
    # After the inline links are made and their escapes undone, so that the check sees the final address.
    md.treeprocessors.register(links, "release_links", -10)
    # toc gives every heading the id that the guide's own #links use.
    body = md.convert(text)
    raw = [block for block in md.htmlStash.rawHtmlBlocks if not HARMLESS_HTML.fullmatch(block)]
    return body, links.pictures, links.refused, raw


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    folder, version = sys.argv[1], sys.argv[2]
    targets = dict(argument.split("=", 1) for argument in sys.argv[3:])
    with open(os.path.join(DOCS, "user-guide.md"), encoding="utf-8") as source:
        text = source.read()
    body, pictures, refused, raw = render(text, targets)
    if refused:
        print(f"guide_html.py: the guide links to {sorted(set(refused))}, which the release does not hold",
              file=sys.stderr)
        return 1
    if raw:
        print(f"guide_html.py: the guide holds raw HTML, which the page would carry as it stands: {raw}",
              file=sys.stderr)
        return 1
    missing = [p for p in pictures if not os.path.isfile(os.path.join(DOCS, p))]
    if missing:
        print(f"guide_html.py: the guide shows {missing}, which docs/ does not hold", file=sys.stderr)
        return 1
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
