#!/usr/bin/env python3
"""Stands in for the outside print script's interpreter in tests (staged as php/php).

Appends its arguments as one JSON line to $PRINT_DOUBLE_LOG (when set), reads the DA XML file
after -xml and writes a one-page PDF after -outpdf naming the bill and its net total. With
$PRINT_DOUBLE_STDERR set it writes that text as a line to standard error; with
$PRINT_DOUBLE_NO_PDF set it writes no PDF.
"""
import json
import os
import sys
import xml.etree.ElementTree as ET


def value_after(args, name):
    if name in args:
        at = args.index(name)
        if at + 1 < len(args):
            return args[at + 1]
    return ""


def local(tag):
    return tag.rsplit("}", 1)[-1]


def bill_facts(path):
    name, total = "", ""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return name, total
    for element in root.iter():
        if local(element.tag) == "BoQInfo":
            for child in element:
                if local(child.tag) == "Name" and not name:
                    name = (child.text or "").strip()
                if local(child.tag) == "Totals":
                    for amount in child:
                        if local(amount.tag) == "Total" and not total:
                            total = (amount.text or "").strip()
    return name, total


def one_page_pdf(text):
    safe = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    stream = "BT /F1 12 Tf 72 720 Td (%s) Tj ET" % safe
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    for offset in offsets:
        out += ("%010d 00000 n \n" % offset).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    return out


def main():
    args = sys.argv[1:]
    log = os.environ.get("PRINT_DOUBLE_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as f:
            f.write(json.dumps({"argv": args, "cwd": os.getcwd()}) + "\n")
    message = os.environ.get("PRINT_DOUBLE_STDERR")
    if message:
        sys.stderr.write(message + "\n")
    pdf = value_after(args, "-outpdf")
    if pdf and not os.environ.get("PRINT_DOUBLE_NO_PDF"):
        name, total = bill_facts(value_after(args, "-xml"))
        with open(pdf, "wb") as f:
            f.write(one_page_pdf("Bill %s net %s" % (name, total)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
