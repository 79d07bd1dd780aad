// The fields of job 0x3203 from the core's certificate record and its texts.
#include "connector/connection/certificate_info.h"

#include <string>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "core/der/time_value.h"
#include "core/ident/suite_ids.h"
#include "core/validation/chain_validation.h"
#include "core/ident/oid_text.h"
#include "core/cert/der_value_text.h"
#include "core/trust/trust_anchors.h"

namespace {

// Turns one named field of a certificate into text. CqemCertificateField matches the name and
// fills the output from the certificate's members, or through one of two larger helpers: a walk
// over the DER of the public key, or a validation run whose OIDs are joined. The walk rests on
// ReadTlv, which is given the end of the enclosing element as its limit, so a child cannot reach
// past its parent. The validation helper is the only one that reads options and loads trust
// sources.
constexpr DWORD kKindSubjectText = 102;
constexpr DWORD kKindIssuerText = 103;
constexpr BYTE kTrustListLevel = 6;
constexpr BYTE kStoreLevel = 2;
constexpr DWORD kOptionQualitySources = 0x3F;
constexpr DWORD kOptionTrustListFolder = 0x32;
// Bits of the value stored under option 0x3F; each switches on one source in Quality.
constexpr DWORD kQualityTrustLists = 0x10, kQualityRootStore = 0x02, kQualityFolder = 0x01;

// One DER element: its tag, content start and length within data; false past the end.
struct Tlv {
  BYTE tag = 0;
  DWORD content = 0, length = 0, end = 0;
};

// The size argument is the end offset of the enclosing element, not a remaining length. For the
// bytes 30 82 01 22 at offset 0, the second byte announces two length bytes, so length becomes
// 0x122 = 290 and content starts at 4. The tag may already be written when the result is false, so
// look at the output only after true.
bool ReadTlv(const BYTE* data, DWORD size, DWORD at, Tlv& out) {
  if (at + 2 > size) return false;
  out.tag = data[at];
  DWORD length = data[at + 1];
  DWORD header = 2;
  if (length & 0x80) {
    const DWORD bytes = length & 0x7F;
    // Refuses the indefinite form (0x80) and more than four length bytes, which would not fit a
    // DWORD.
    if (bytes == 0 || bytes > 4 || at + 2 + bytes > size) return false;
    length = 0;
    for (DWORD i = 0; i < bytes; ++i) length = (length << 8) | data[at + 2 + i];
    header += bytes;
  }
  // Compared by subtraction because adding a length near 0xFFFFFFFF to the offset would wrap
  // around; the checks above keep the header itself within size.
  if (length > size - at - header) return false;
  out.content = at + header;
  out.length = length;
  out.end = out.content + length;
  return true;
}

CqemString Base64Of(const BYTE* data, DWORD length) {
  CqemString bytes, text;
  if (bytes.SetBytes(data, length) != 1 || text.Base64Encode(bytes) != 1) return CqemString();
  return text;
}

// The certificate validated now against the trust anchors and the sources option 0x3F names;
// the OIDs the validation attached, as texts joined by ";".
CqemString Quality(CqemCertificate& certificate) {
  CqemCertList anchors, quality;
  (void)CqemInitTrustAnchors(anchors, 0);
  // All bits set stands for every source, and is restored if the option cannot be read.
  DWORD sources = 0xFFFFFFFF;
  {
    CqemOptionsClient options;
    if (!CqemSucceeded(options.GetDword(kOptionQualitySources, sources))) sources = 0xFFFFFFFF;
  }
  // A stored 0 loads the trust lists alone, since the two tests below then fail; a stored 0x02
  // loads only the root store. Load results are dropped, so a source that fails does not stop the
  // validation.
  if ((sources & kQualityTrustLists) || sources == 0)
    (void)CqemLoadTrustLists(quality, kTrustListLevel);
  if (sources & kQualityRootStore) (void)quality.LoadFromSystemStore("Root", nullptr, 0, 0, kStoreLevel);
  if (sources & kQualityFolder) {
    CqemOptionsClient options;
    CqemString folder;
    if (CqemSucceeded(options.GetString(kOptionTrustListFolder, folder)) && !folder.IsEmpty())
      (void)quality.LoadFolder(folder.GetText(), 0, 0);
  }
  CqemTime now = CqemTime::GetCurrentLocalTime();
  (void)qem::validation::VerifyCertificate(certificate, &now, &quality, &anchors, 0, nullptr, 0);
  CqemString joined;
  // The verdict of the validation is not used, only the attributes. Entries that cannot be fetched
  // or converted are skipped before the separator is added, so they leave no empty place between
  // semicolons.
  for (DWORD i = 0; i < certificate.m_trustAttributes.GetCount(); ++i) {
    CqemString* oid = nullptr;
    CqemString text;
    if (!CqemSucceeded(certificate.m_trustAttributes.GetAt(i, &oid)) || !oid ||
        !CqemSucceeded(CqemOidToText(*oid, text)) || text.IsEmpty())
      continue;
    if (!joined.IsEmpty()) joined.Append(";");
    joined.Append(text.GetText());
  }
  return joined;
}

}  // namespace

// Expects a SEQUENCE holding the algorithm SEQUENCE and a BIT STRING, and in that a SEQUENCE of
// two INTEGERs. The algorithm's OID is not compared; the shape alone decides. An elliptic curve
// point, which begins with 0x04, fails at the inner 0x30 test.
CqemString CqemRsaModulusAndExponent(const CqemString& spki) {
  const BYTE* d = spki.GetData();
  const DWORD n = spki.GetLength();
  Tlv info, algorithm, bits, key, modulus, exponent;
  if (!ReadTlv(d, n, 0, info) || info.tag != 0x30 || !ReadTlv(d, info.end, info.content, algorithm) ||
      algorithm.tag != 0x30 || !ReadTlv(d, info.end, algorithm.end, bits) || bits.tag != 0x03)
    return CqemString();
  // The BIT STRING's first byte counts its padding bits.
  DWORD at = bits.content;
  // A non-zero count is not stepped over, so it is read as the key's tag and fails the 0x30 test
  // unless it happens to equal it.
  if (bits.length > 0 && d[at] == 0) ++at;
  if (!ReadTlv(d, bits.end, at, key) || key.tag != 0x30 || !ReadTlv(d, key.end, key.content, modulus) ||
      modulus.tag != 0x02 || !ReadTlv(d, key.end, modulus.end, exponent) || exponent.tag != 0x02)
    return CqemString();
  const auto number = [&](const Tlv& t, DWORD& start, DWORD& length) {
    start = t.content;
    length = t.length;
    // DER integers are signed, so a number whose top bit is set carries a 0 byte in front: a
    // 2048-bit modulus has 257 content bytes and comes out as 256.
    if (length > 0 && d[start] == 0) {
      ++start;
      --length;
    }
  };
  DWORD ms = 0, ml = 0, es = 0, el = 0;
  number(modulus, ms, ml);
  number(exponent, es, el);
  // An integer encoded as the single byte 0 has length 0 by now and is refused like an empty one.
  if (ml == 0 || el == 0) return CqemString();
  CqemString text = Base64Of(d + ms, ml);
  text.Append(";");
  text.Append(Base64Of(d + es, el).GetText());
  return text;
}

// The status speaks only for the name: results of filling the text are dropped, so a known name
// gives QEM_S_OK even when its text could not be built.
DWORD CqemCertificateField(CqemCertificate& certificate, const CqemString& name, CqemString& out) {
  out.SetText(nullptr);
  const auto is = [&](const char* field) { return CqemSucceeded(name.IsEqualText(field)); };
  if (is("ISSUER")) {
    (void)certificate.BuildStatusText(kKindIssuerText, out);
  } else if (is("SUBJECT")) {
    (void)certificate.BuildStatusText(kKindSubjectText, out);
  } else if (is("CN")) {
    (void)certificate.m_subject.GetNthValue(kQemIdCommonName, out, 0);
  } else if (is("NOTBEFORE")) {
    (void)certificate.m_notBefore.Format(out, "");
  } else if (is("NOTAFTER")) {
    (void)certificate.m_notAfter.Format(out, "");
  } else if (is("VERSION")) {
    out.SetText(std::to_string(certificate.m_lVersion).c_str());
  } else if (is("SERIAL")) {
    (void)CqemSetDerText(out, certificate.m_serialNumber);
  } else if (is("ISSUERDN")) {
    (void)CqemSetDerText(out, certificate.m_issuerName);
  } else if (is("SUBJECTDN")) {
    (void)CqemSetDerText(out, certificate.m_subjectName);
  } else if (is("RSAMODULUSEXPONENT")) {
    out = CqemRsaModulusAndExponent(certificate.m_subjectPublicKeyInfo);
  } else if (is("QUALITY")) {
    // Validates anew on each request; no result is kept between calls.
    out = Quality(certificate);
  } else {
    return QEM_E_INVALID_PARAMETER;
  }
  return QEM_S_OK;
}
