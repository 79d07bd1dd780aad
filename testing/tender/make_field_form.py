#!/usr/bin/env python3
"""Writes a one-page AcroForm PDF with the given fields, for the bid checks' tests.

usage: make_field_form.py OUT NAME=TEXT ... | NAME=/STATE ...
NAME=TEXT is a text field whose value and appearance show TEXT (Latin-1); NAME=/STATE a check box
whose value is the name STATE and which has no appearance text.
"""
import sys


def literal(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    fields = [arg.partition("=")[::2] for arg in argv[2:]]
    objects = {}
    first = 5
    refs = []
    for index, (name, value) in enumerate(fields):
        number = first + 2 * index
        refs.append(f"{number} 0 R")
        y = 380 - 12 * index
        if value.startswith("/"):
            objects[number] = (f"<< /Type /Annot /Subtype /Widget /FT /Btn /T {literal(name)} /V {value} /AS {value} "
                               f"/Rect [20 {y} 30 {y + 10}] /P 3 0 R >>").encode("latin-1")
            continue
        data = f"/Tx BMC\nBT\n/Helv 9 Tf\n2 2 Td\n{literal(value)} Tj\nET\nEMC".encode("latin-1")
        objects[number + 1] = b"<< /Type /XObject /Subtype /Form /BBox [0 0 560 10] /Length %d >>\nstream\n" % len(
            data) + data + b"\nendstream"
        objects[number] = (f"<< /Type /Annot /Subtype /Widget /FT /Tx /T {literal(name)} /V {literal(value)} "
                           f"/DA (/Helv 9 Tf 0 g) /Rect [20 {y} 580 {y + 10}] /P 3 0 R /AP << /N {number + 1} 0 R >> >>").encode("latin-1")
    objects[1] = (f"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{' '.join(refs)}] /DA (/Helv 0 Tf 0 g) "
                  f"/DR << /Font << /Helv 4 0 R >> >> >> >>").encode()
    objects[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    objects[3] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 400] /Annots [{' '.join(refs)}] "
                  f"/Resources << /Font << /Helv 4 0 R >> >> >>").encode()
    objects[4] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    count = max(objects) + 1
    offsets = {}
    for number in range(1, count):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects.get(number, b"null") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for number in range(1, count):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(argv[1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
