#!/usr/bin/env python3
"""Writes the prepared data file of a PDF with one empty signature field, as the embed step gets
it: the document's two signed byte ranges back to back, the /ByteRange naming them, the gap for
/Contents cut out. Its page carries a content stream of the given size, so a write takes a while.

    make_prepared_pdf.py PREPARED STREAM_BYTES
"""
import sys

GAP = 2 * 8192 + 2  # "<", 8192 bytes as hex, ">"


def main():
    prepared, stream_bytes = sys.argv[1], int(sys.argv[2])
    # Lines that draw, numbered so no two are alike; stored without a filter, so it stays large.
    payload = bytearray()
    line = 0
    while len(payload) < stream_bytes:
        payload += b"%d %d m %d %d l S\n" % (line % 200, line % 197, line % 193, line % 191)
        line += 1
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Annots [4 0 R] >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 0 0] /F 132 /T (Signature1) /V 5 0 R /P 3 0 R >>",
        None,  # the signature dictionary, laid out below
        b"<< /Length %d >>\nstream\n" % len(payload) + bytes(payload) + b"\nendstream",
    ]
    placeholder = b"/ByteRange [0 %-10d %-10d %-10d]"
    head = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    sig_prefix = (b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                  b"/M (D:20260101000000Z) ")
    body = bytearray(head)
    offsets = []
    gap_at = None
    for number, obj in enumerate(objects, start=1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % number
        if obj is None:
            body += sig_prefix + placeholder % (0, 0, 0) + b" /Contents "
            gap_at = len(body)
            body += b"<" + b"0" * (GAP - 2) + b"> >>"
        else:
            body += obj
        body += b"\nendobj\n"
    xref_at = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        body += b"%010d 00000 n \n" % offset
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref_at)
    a1 = gap_at
    a2 = gap_at + GAP
    a3 = len(body) - a2
    ranges = placeholder % (a1, a2, a3)
    at = body.index(placeholder % (0, 0, 0))
    body[at:at + len(ranges)] = ranges
    with open(prepared, "wb") as out:
        out.write(bytes(body[:a1]) + bytes(body[a2:]))


if __name__ == "__main__":
    main()
