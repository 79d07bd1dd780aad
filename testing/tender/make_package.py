#!/usr/bin/env python3
"""Writes a .tenmark package for tests with Python's zipfile: content.xml first, then the entries.

usage: make_package.py OUT [--no-content] [--content FILE] [NAME=TEXT | NAME=@FILE] ...
Without --content the key table is a minimal UTF-8 content.xml. Entries are deflated, with a
fixed date, so equal arguments give equal packages.
"""
import sys
import zipfile

MINIMAL_CONTENT = b'<?xml version="1.0" encoding="UTF-8"?>\n<content/>\n'


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out, items, content = argv[1], [], MINIMAL_CONTENT
    rest = argv[2:]
    i = 0
    while i < len(rest):
        arg = rest[i]
        if arg == "--no-content":
            content = None
        elif arg == "--content":
            i += 1
            with open(rest[i], "rb") as f:
                content = f.read()
        else:
            name, _, value = arg.partition("=")
            if value.startswith("@"):
                with open(value[1:], "rb") as f:
                    data = f.read()
            else:
                data = value.encode("utf-8")
            items.append((name, data))
        i += 1
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if content is not None:
            z.writestr(zipfile.ZipInfo("content.xml", (2024, 1, 1, 0, 0, 0)), content, zipfile.ZIP_DEFLATED)
        for name, data in items:
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
