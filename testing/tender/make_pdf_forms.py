#!/usr/bin/env python3
"""Writes small AcroForm PDFs for the signing application's PDF tests into a folder.

form.pdf        text fields (plain and Flate appearances), a check box, the two date fields
form_rev2.pdf   form.pdf with a second revision that changes one field's value
form_noeof.pdf  form.pdf without its %%EOF line
form_zeros.pdf  form.pdf followed by a block of zero bytes
"""
import sys
import zlib
from pathlib import Path


def appearance(text):
    return f"/Tx BMC\nBT\n/Helv 9 Tf\n0 g\n2 4 Td\n({text}) Tj\nET\nEMC".encode()


def build():
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"
    objects[2] = b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>"
    objects[3] = (b"<< /Fields [6 0 R 8 0 R 10 0 R 12 0 R 14 0 R 16 0 R] /DA (/Helv 0 Tf 0 g) "
                  b"/DR << /Font << /Helv 5 0 R >> >> >>")
    objects[4] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] "
                  b"/Annots [6 0 R 8 0 R 10 0 R 12 0 R 14 0 R 16 0 R] "
                  b"/Resources << /Font << /Helv 5 0 R >> >> >>")
    objects[5] = b"<< /Type /Font /Subtype /Type1 /Name /Helv /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    streams = {}

    def text_field(number, name, value, rect, flate=False, tu=None):
        data = appearance(value)
        extra = b""
        if flate:
            data = zlib.compress(data)
            extra = b" /Filter /FlateDecode"
        streams[number + 1] = (f"<< /Type /XObject /Subtype /Form /BBox [0 0 {rect[2]-rect[0]} {rect[3]-rect[1]}] "
                               f"/Resources << /Font << /Helv 5 0 R >> >>".encode() + extra + b" /Length %d >>" % len(data), data)
        tu_entry = f" /TU ({tu})" if tu else ""
        objects[number] = (f"<< /Type /Annot /Subtype /Widget /FT /Tx /T ({name}) /V ({value}) /DV ()"
                           f"{tu_entry} /DA (/Helv 9 Tf 0 g) /Rect [{rect[0]} {rect[1]} {rect[2]} {rect[3]}] "
                           f"/P 4 0 R /F 4 /AP << /N {number + 1} 0 R >> >>").encode()

    text_field(6, "an_name", "Muster GmbH", (20, 350, 220, 370), tu="Bieter")
    text_field(8, "an_summe_angebot", "12.345,67", (20, 320, 220, 340), flate=True)
    text_field(12, "an_ang_dat", "01.01.2026", (20, 260, 220, 280))
    text_field(14, "an_quot_date", "01.01.2026", (20, 230, 220, 250))
    text_field(16, "An_ang_dat", "01.01.2026", (20, 200, 220, 220))
    objects[10] = (b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (an_check) /V /Off /AS /Off "
                   b"/Rect [20 290 35 305] /P 4 0 R /F 4 /AP << /N << /Yes 11 0 R /Off 19 0 R >> >> >>")
    streams[11] = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 14 >>", b"0 g 2 2 11 11 re f")
    streams[19] = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 0 >>", b"")
    objects[18] = b"<< /Producer (make_pdf_forms) /CreationDate (D:20260101120000) /ModDate (D:20260102120000) >>"

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    count = max(list(objects) + list(streams)) + 1
    offsets = {}
    for number in range(1, count):
        offsets[number] = len(out)
        if number in objects:
            out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
        else:
            head, data = streams[number]
            head = head.replace(b"/Length 14 >>", b"/Length %d >>" % len(data))
            out += b"%d 0 obj\n" % number + head + b"\nstream\n" + data + b"\nendstream\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for number in range(1, count):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 18 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\n" % count
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out), xref, count, objects


def second_revision(base, xref, count, objects):
    out = bytearray(base)
    offset = len(out)
    changed = objects[6].replace(b"/V (Muster GmbH)", b"/V (Neue GmbH)")
    out += b"6 0 obj\n" + changed + b"\nendobj\n"
    new_xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n6 1\n%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 18 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref, new_xref)
    return bytes(out)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    base, xref, count, objects = build()
    (folder / "form.pdf").write_bytes(base)
    (folder / "form_rev2.pdf").write_bytes(second_revision(base, xref, count, objects))
    (folder / "form_noeof.pdf").write_bytes(base[: base.rindex(b"%%EOF")])
    (folder / "form_zeros.pdf").write_bytes(base + b"\0" * 300)


if __name__ == "__main__":
    main()
