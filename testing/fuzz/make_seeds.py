#!/usr/bin/env python3
"""Remakes the seed corpora of the fuzz targets from a test PKI (testing/pki/make_pki.sh).

Usage: make_seeds.py PKI_DIR [FUZZ_DIR]

Seeds are small: the PKI's own files for the DER targets, descriptions, archives, .reg and .ini
files built here around them. The fixtures the harnesses compare with (fixtures/) come from the
same PKI, so the OCSP and CRL seeds answer for them. Regression inputs (files named regress-*)
are kept as they are.
"""
import base64
import io
import pathlib
import shutil
import subprocess
import sys
import zipfile
import zlib


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + length + content


def seq(*parts):
    return tlv(0x30, b"".join(parts))


def ctx(n, content):
    return tlv(0xA0 + n, content)


def zip_bytes(items, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, data in items:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)
    return out.getvalue()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    pki = pathlib.Path(sys.argv[1])
    fuzz = pathlib.Path(sys.argv[2]) if len(sys.argv) == 3 else pathlib.Path(__file__).parent
    read = lambda name: (pki / name).read_bytes()
    corpus = {}

    def put(target, name, data):
        corpus.setdefault(target, {})[name] = data

    for name in ("erika.der", "ec_signer.der", "ca1.der", "cms_streamed.p7m", "ca1_revoked.crl",
                 "ocsp_resp_max.der", "ts_reply.tsr", "bad_crl_length.crl"):
        put("der_tree", name, read(name))
    for name in ("erika.der", "erika.pem", "ec_signer.der", "ca1.der", "tsa.der", "ocsp.der",
                 "bad_cert_truncated.der", "bad_cert_tag.der", "pss_ca.der", "pss_signer.der"):
        put("certificate", name, read(name))
    put("certificate", "erika.b64", base64.b64encode(read("erika.der")))
    for name in ("cms_attached.p7m", "cms_detached.p7s", "cms_streamed.p7m", "ts_token.der", "cms_pss.p7m"):
        put("signed_data", name, read(name))
    for name in ("ca1_revoked.crl", "ca1_empty.crl", "root_rsa.crl", "ca1_revoked_crl.pem",
                 "bad_crl_length.crl", "pss_ca.crl"):
        put("crl", name, read(name))
    for name in ("ocsp_resp_erika.der", "ocsp_resp_max.der", "ocsp_resp_paul.der"):
        put("ocsp", name, read(name))
    put("ocsp", "try_later.der", bytes.fromhex("30030a0103"))
    for name in ("ts_reply.tsr", "ts_token.der"):
        put("time_stamp", name, read(name))
    put("time_stamp", "rejection.der", seq(seq(tlv(0x02, b"\x02"), seq(tlv(0x0C, b"refused")),
                                              tlv(0x03, b"\x07\x80"))))

    archive = zip_bytes([("erika.der", read("erika.der")), ("sub/ca1.der", read("ca1.der"))])
    put("zip_reader", "deflated.zip", archive)
    put("zip_reader", "stored.zip", zip_bytes([("a.txt", b"stored entry\n")], zipfile.ZIP_STORED))
    put("unzip", "deflated.zip", archive)
    put("unzip", "stored.zip", zip_bytes([("a.txt", b"stored entry\n"), ("d/b.txt", b"b")],
                                         zipfile.ZIP_STORED))
    raw = zlib.compressobj(9, zlib.DEFLATED, -15)
    put("unzip", "raw.deflate", raw.compress(b"Quillbox " * 40) + raw.flush())

    put("registry_import", "regedit5.reg", (
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Quillbox\\Test]\r\n"
        "\"Text\"=\"value\"\r\n\"Number\"=dword:0000002a\r\n"
        "\"Bytes\"=hex:01,02,03,ff\r\n\"Multi\"=hex(7):41,00,00,00,00,00\r\n"
        "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n@=\"default\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quillbox]\r\n\"Gone\"=-\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\Quillbox.Job1\\CLSID]\r\n@=\"{00000000-0000-0000-0000-000000000001}\"\r\n\r\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Quillbox\\Old]\r\n").encode())
    put("registry_import", "regedit4.reg", b"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\A]\n"
                                           b"\"Path\"=\"C:\\\\Program Files\\\\Q\"\n")
    put("registry_import", "utf16.reg", "\ufeffWindows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\\u00dc]\r\n\"n\"=\"\u00e4\"\r\n"
                                        .encode("utf-16-le"))

    put("profile", "plain.ini", b"; comment\n[Section]\nKey=Value\nNumber=0x10\n\n[Other]\n"
                                b"Quoted=\"quoted value\"\n Blank = around \nempty=\n")
    put("profile", "crlf.ini", b"[A]\r\nx=1\r\n[a]\r\nX=2\r\n[ Trail ]\r\n  Key  = v \r\n")

    erika = read("erika.der")
    tsa = read("tsa.der")
    required = ctx(0, b"\x01\x02\x03\x04") + ctx(1, b"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256")
    reference = seq(ctx(0, bytes(32)), ctx(1, b"http://www.w3.org/2001/04/xmlenc#sha256"),
                    ctx(2, b"<doc/>"), ctx(3, bytes.fromhex("020103")), ctx(4, bytes.fromhex("0A0104")),
                    ctx(5, bytes.fromhex("020101")))
    properties = ctx(0, tlv(0x18, b"20240101120000Z"))
    put("xml_signature", "minimal.der", seq(seq(required + ctx(2, seq()))))
    put("xml_signature", "full.der", seq(seq(
        required + ctx(2, ctx(2, erika + tsa)) + ctx(3, b"<SignedInfo/>") + ctx(4, seq(reference)) +
        ctx(5, properties) + ctx(6, b"") + ctx(7, seq(bytes.fromhex("0400"))) +
        ctx(8, tlv(0x04, read("ocsp_resp_erika.der"))) + ctx(9, tlv(0x80, b"first") + tlv(0x81, b"second")))))

    for name in ("erika.der", "erika.pem", "ca1.der", "tender_ext.der", "tender_pseudonym.der",
                 "bad_cert_truncated.der"):
        put("tender_certificate", name, read(name))
    put("tender_certificate", "tender_ext.b64", base64.b64encode(read("tender_ext.der")))
    name = seq(tlv(0x31, seq(tlv(0x06, bytes.fromhex("550403")), tlv(0x0C, b"AA"))))
    put("tender_certificate", "name.der", name)
    alg = seq(tlv(0x06, bytes.fromhex("2a864886f70d01010b")), b"\x05\x00")
    holder = ctx(0, seq(ctx(4, name)) + tlv(0x02, b"\x30\x01"))
    info = seq(holder + seq(ctx(4, name)) + alg + tlv(0x02, b"\x07") +
               seq(tlv(0x18, b"20240101000000Z"), tlv(0x18, b"20400101000000Z")) +
               seq(seq(tlv(0x06, bytes.fromhex("550448")), tlv(0x31, tlv(0x0C, b"Prokurist")))))
    put("tender_certificate", "attribute_certificate.der", seq(info, alg, tlv(0x03, b"\x00\x11")))
    put("tender_certificate", "indefinite.ber", bytes.fromhex("3080040361626302020100") + b"\x00\x00")

    put("tender_xml", "catalogue.xml",
        b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<Catalogue v="1">\n <FileOverview>'
        b"<r><l>Fragen</l><v>12</v></r><r><l>beantwortet</l><v>9</v></r><r><l>offen</l><v> 3 </v></r>"
        b"</FileOverview>\n <!-- c --><![CDATA[a &lt; b]]><?pi x?><t a='1'>\xe4 &amp; &#65;</t><e/>\n</Catalogue>")
    put("tender_xml", "wrong_end.xml", b"<a><b>\n</a>")
    # The soft key's seeds: openssl's legacy PKCS#12 of Erika's key (password 482913), with and
    # without encrypted certificate bags.
    for name, extra in (("erika_legacy.p12", []), ("erika_plain_certs.p12", ["-certpbe", "NONE"])):
        put("tender_p12", name, subprocess.run(
            ["openssl", "pkcs12", "-export", "-legacy", "-inkey", str(pki / "erika.key"), "-in", str(pki / "erika.pem"),
             "-passout", "pass:482913"] + extra, check=True, capture_output=True).stdout)
    erika = read("erika.der")
    put("tender_p12", "recipient_list.der", seq(tlv(0x01, erika), tlv(0x00, read("max.der"))))

    for target, files in corpus.items():
        folder = fuzz / "corpus" / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            if not old.name.startswith("regress-"):
                old.unlink()
        for name, data in files.items():
            (folder / name).write_bytes(data)
    fixtures = fuzz / "fixtures"
    fixtures.mkdir(exist_ok=True)
    for name in ("ca1.der", "erika.der", "max.der"):
        shutil.copyfile(pki / name, fixtures / name)


if __name__ == "__main__":
    main()
