#!/usr/bin/python3
"""The explorer page as one HTML file: the template with its style, its scripts and the module inside it.

  make_page.py MODULE_JS VERSION OUTPUT

MODULE_JS is emscripten's loader built with -sSINGLE_FILE=1, the wasm inside it as a data: address. The page
runs it once on its own thread and, from the same text, in its render workers (blob: addresses), so the
module is in the file once. The file is written under a temporary name and moved into place.
"""

import os
import sys

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page")
# Well under what a mail server takes.
SIZE_LIMIT = 2_000_000


def read(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def main():
    module, version, output = sys.argv[1:4]
    parts = {
        "@STYLE@": read(os.path.join(PAGE, "explorer.css")),
        "@MODULE@": read(module),
        "@WORKER@": read(os.path.join(PAGE, "explorer_worker.js")),
        "@SCRIPT@": read(os.path.join(PAGE, "explorer.js")),
    }
    for name, text in parts.items():
        # A script or style element ends at the first such tag, whatever the script means by it.
        for end in ("</script", "</style", "<!--"):
            if end in text.lower():
                print(f"make_page.py: the text for {name} holds {end!r}, which would end its element early")
                return 1
    page = read(os.path.join(PAGE, "explorer.html")).replace("@VERSION@", version)
    for name, text in parts.items():
        if page.count(name) != 1:
            print(f"make_page.py: the template holds {name} {page.count(name)} times, not once")
            return 1
        page = page.replace(name, text)
    data = page.encode("utf-8")
    if len(data) > SIZE_LIMIT:
        print(f"make_page.py: the page is {len(data)} bytes, more than {SIZE_LIMIT}")
        return 1
    partial = output + ".partial"
    with open(partial, "wb") as out:
        out.write(data)
    os.replace(partial, output)
    print(f"{output}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
