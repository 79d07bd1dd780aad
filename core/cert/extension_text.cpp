// CqemExtension::GetText: the display text of each extension the certificate dialogs show.
#include "core/cert/extension.h"

#include "core/base/debug_log.h"
#include "core/der/time_value.h"
#include "core/cert/dist_point_list.h"
#include "core/cert/general_name.h"
#include "core/cert/general_names.h"
#include "core/cert/internal/cert_text.h"
#include "core/cert/monetary_value.h"
#include "core/cert/qc_statement_list.h"
#include "core/base/der_cursor.h"
#include "core/der/der_integer.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/cert/der_value_text.h"

#include <new>
#include <string>

using qem::cert::AppendHexDump;
using qem::cert::EndsWithCrLf;
using qem::cert::kCrLf;
using qem::cert::kIndent;
using qem::cert::View;

namespace {

// Language texts of the extended key usages.
struct UsageText {
  // Suite id as CqemOidToId returns it for the usage's OID.
  LONG id;
  // Number of the language text, as passed to Text.
  DWORD text;
};
// ExtKeyUsageText uses 0 as its mark for "no row found", so a row must not have text number 0.
// Usages without a row are shown by their OID name.
constexpr UsageText kUsageTexts[] = {
    {3002, 5050}, {3003, 5051}, {3004, 5052}, {3005, 5053}, {4001, 5044},
    {4002, 5045}, {4003, 5046}, {4004, 5047}, {4008, 5048}, {4009, 5049},
};

// The policy that gets the fixed policy text, and the CPS pointer qualifier (RFC 5280 4.2.1.4).
constexpr char kFixedTextPolicy[] = "1.3.6.1.4.1.7879.13.11";
constexpr char kCpsQualifier[] = "1.3.6.1.5.5.7.2.1";

// Returns a copy, because the local CqemString that View looks into ends with the call.
std::string Text(DWORD number) {
  CqemString text;
  qem::cert::LanguageText(number, text);
  return std::string(View(text));
}

// The view refers to the bytes of source and must not outlive them. The callers here pass the
// extension's own value, which stays unchanged while the text is built.
CqemString ViewOfTlv(const CqemString& source, const CqemDerCursor& c) {
  CqemString view;
  view.SetViewOfTlv(source, &c);
  return view;
}

// The status is dropped: a value that cannot be converted adds an empty or partial text and the
// caller carries on.
std::string DerText(const CqemString& der) {
  CqemString text;
  (void)CqemSetDerText(text, der);
  return std::string(View(text));
}

std::string OidName(const CqemString& oid, int kind) {
  CqemString name;
  (void)CqemOidName(oid, kind, name);
  return std::string(View(name));
}

std::string DottedOid(const CqemString& oid) {
  CqemString dotted;
  (void)CqemOidToText(oid, dotted);
  return std::string(View(dotted));
}

// The time of a time element (the element inside the cursor's, or the first of source) in
// the default form; false when it does not read.
bool AppendTime(const CqemString& source, const CqemDerCursor* cursor, std::string& text) {
  CqemTime time;
  CqemString formatted;
  if (time.ReadDer(source, cursor) != QEM_S_OK || time.Format(formatted, "") != QEM_S_OK)
    return false;
  // Reached after both reading and formatting succeeded, so a failed call leaves text as it was.
  text += View(formatted);
  return true;
}

// The extension value: the OCTET STRING and a cursor on it.
struct ExtnValue {
  // A reference, not a copy: the string given to the constructor must outlive this object.
  const CqemString& der;
  // Stays on the outer element, so it can be handed to readers that open the cursor's element
  // themselves.
  CqemDerCursor octet;
  // False for an attribute's SET, for instance; Inside then reports no element, whatever the value
  // holds.
  bool isOctetString;

  explicit ExtnValue(const CqemString& value) : der(value) {
    isOctetString = octet.ReadNext(der) == 0x04;
  }
  // A cursor on the first element inside the OCTET STRING (tag in tag, -1 without one).
  CqemDerCursor Inside(LONG& tag) const {
    // Works on a cursor of its own, so octet does not move and repeated calls give the same
    // element.
    CqemDerCursor c;
    c.SetToElement(octet);
    // The -1 equals no DER tag, so the callers' tag tests also cover a value that is not an OCTET
    // STRING.
    tag = isOctetString ? c.ReadNext(der) : -1;
    return c;
  }
};

DWORD DateOfBirthText(const ExtnValue& v, std::string& text) {
  LONG tag;
  // Just the tag is wanted here. AppendTime opens the cursor's element itself and therefore gets
  // the outer octet cursor.
  v.Inside(tag);
  if (tag != 0x18 || !AppendTime(v.der, &v.octet, text)) return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

DWORD MonetaryLimitText(const ExtnValue& v, std::string& text) {
  LONG tag;
  // The reader gets the element that encloses the SEQUENCE: the OCTET STRING when the SEQUENCE
  // lies directly in it, or the SET one level deeper.
  const CqemDerCursor inside = v.Inside(tag);
  CqemMonetaryValue value;
  DWORD rc;
  if (tag == 0x30)
    rc = value.ReadDer(v.der, &v.octet);
  else if (tag == 0x31)
    rc = value.ReadDer(v.der, &inside);  // the value inside a SET
  else
    return QEM_E_EXCEPTION;
  if (rc != QEM_S_OK) return rc;
  CqemString out;
  if (value.GetText(out) != QEM_S_OK) return QEM_E_MEMORY;
  text += View(out);
  return rc;
}

void CertHashText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor hash = v.Inside(tag);
  if (tag != 0x30) return;
  // field walks the members of the outer SEQUENCE while algorithm descends into the first one.
  // Keeping them apart lets the next read on field step over the whole algorithm, parameters
  // included, to the hash.
  CqemDerCursor field;
  field.SetToElement(hash);
  if (field.ReadNext(v.der) != 0x30) return;
  CqemDerCursor algorithm;
  algorithm.SetToElement(field);
  if (algorithm.ReadNext(v.der) != 0x06) return;
  text += Text(846) + ": " + OidName(ViewOfTlv(v.der, algorithm), 3) + kCrLf;
  if (field.ReadNext(v.der) == 0x04)
    AppendHexDump(text, v.der.GetData() + field.m_dwContentOffset, field.m_dwContentLength);
}

void KeyUsageText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor bits = v.Inside(tag);
  // The BIT STRING's first content byte counts the unused bits; the flags follow.
  if (tag != 0x03 || bits.m_dwContentLength < 2) return;
  const BYTE* content = v.der.GetData() + bits.m_dwContentOffset;
  // Flags count from the top bit. With content 05 A0, the 05 is the unused-bit count and A0 has
  // bits 0 and 2 set, which gives texts 415 and 417.
  for (int bit = 0; bit < 8; ++bit)
    if (content[1] & (0x80 >> bit)) text += Text(415 + bit) + kCrLf;
  // The ninth flag is the top bit of the second flag byte, so it needs three content bytes; its
  // text number continues the row, 415 + 8 = 423.
  if (bits.m_dwContentLength >= 3 && (content[2] & 0x80)) text += Text(423) + kCrLf;
}

DWORD PrivateKeyUsagePeriodText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor period = v.Inside(tag);
  if (tag != 0x30) return QEM_E_EXCEPTION;
  CqemDerCursor c;
  c.SetToElement(period);
  // Both bounds are optional, so each one found adds its own label and other tags are passed over.
  // A SEQUENCE without either gives an empty text and still succeeds.
  for (tag = c.ReadNext(v.der); tag > 0; tag = c.ReadNext(v.der)) {
    if (tag != 0x80 && tag != 0x81) continue;
    // [0] and [1] are GeneralizedTime IMPLICIT: the content is the time text.
    CqemString content;
    // The implicit tag replaces the GeneralizedTime tag that a time reader would look for, so the
    // content is copied out and set as text.
    if (content.AssignContent(v.der, &c) != 1) return QEM_E_MEMORY;
    CqemTime time;
    CqemString formatted;
    // If the time does not read, formatted stays empty and the label below is still written.
    if (time.SetText(content.GetText()) == QEM_S_OK) (void)time.Format(formatted, "");
    text += Text(tag == 0x80 ? 5442 : 5443) + kCrLf + kIndent + std::string(View(formatted));
    if (tag == 0x80) text += kCrLf;
  }
  return QEM_S_OK;
}

void BasicConstraintsText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor constraints = v.Inside(tag);
  if (tag != 0x30) return;
  CqemDerCursor c;
  c.SetToElement(constraints);
  // An absent BOOLEAN means FALSE, the DER default, so ca starts as false.
  bool ca = false;
  bool hasPathLength = false;
  LONG pathLength = 0;
  tag = c.ReadNext(v.der);
  const BYTE* data = v.der.GetData();
  if (tag == 0x01) {
    ca = c.m_dwContentLength == 1 && data[c.m_dwContentOffset] != 0;
    // Moves on just when the BOOLEAN was there; otherwise tag already holds the element that may
    // be the path length.
    tag = c.ReadNext(v.der);
  }
  if (tag == 0x02)
    hasPathLength =
        qem::cert::SmallIntegerValue(data + c.m_dwContentOffset, c.m_dwContentLength, pathLength);
  // For the content 01 01 FF 02 01 02, ca is true and pathLength is 2, so text 5292 is followed by
  // "; ", text 5179 and ": 2".
  text += Text(403) + ": " + Text(ca ? 5292 : 5293);
  if (ca && hasPathLength && pathLength >= 1)
    text += "; " + Text(5179) + ": " + std::to_string(pathLength);
}

void PoliciesText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor policies = v.Inside(tag);
  if (tag != 0x30) return;
  CqemDerCursor info;
  info.SetToElement(policies);
  if (info.ReadNext(v.der) != 0x30) return;  // only the first PolicyInformation is shown
  CqemDerCursor c;
  c.SetToElement(info);
  if (c.ReadNext(v.der) != 0x06) return;
  const CqemString policy = ViewOfTlv(v.der, c);
  // This read moves c from the policy OID to the qualifiers, which is why policy was taken first.
  // When it succeeds, c stays on the qualifiers SEQUENCE, and both branches below depend on that
  // position.
  const bool hasQualifiers = c.ReadNext(v.der) == 0x30;
  if (DottedOid(policy) != kFixedTextPolicy) {
    text += OidName(policy, 3);
    if (hasQualifiers) text += kCrLf + DerText(ViewOfTlv(v.der, c));
    return;
  }
  text += Text(5056);
  if (!hasQualifiers) return;
  CqemDerCursor qualifier;
  qualifier.SetToElement(c);
  for (tag = qualifier.ReadNext(v.der); tag > 0; tag = qualifier.ReadNext(v.der)) {
    if (tag != 0x30) continue;
    CqemDerCursor q;
    q.SetToElement(qualifier);
    // The tag is tested first, so the OID is converted just for an element that is one. Qualifiers
    // of another kind, such as a user notice, are skipped.
    if (q.ReadNext(v.der) != 0x06 || DottedOid(ViewOfTlv(v.der, q)) != kCpsQualifier) continue;
    std::string cps = Text(5057);
    if (const auto at = cps.find("%1"); at != std::string::npos) cps.replace(at, 2, kCpsQualifier);
    text += cps;
    // The qualifier's value, then whatever else it carries.
    for (LONG t = q.ReadNext(v.der); t > 0; t = q.ReadNext(v.der))
      text += DerText(ViewOfTlv(v.der, q));
    // One CPS qualifier is shown; those after it are ignored.
    return;
  }
}

void AuthorityKeyIdentifierText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor identifier = v.Inside(tag);
  if (tag != 0x30) return;
  CqemDerCursor c;
  c.SetToElement(identifier);
  const BYTE* data = v.der.GetData();
  // The parts are optional and are shown in the order they occur, each under its own label.
  for (tag = c.ReadNext(v.der); tag > 0; tag = c.ReadNext(v.der)) {
    if (tag == 0x80) {
      std::string dump;
      AppendHexDump(dump, data + c.m_dwContentOffset, c.m_dwContentLength);
      qem::cert::PrefixLines(dump, kIndent);
      text += Text(5219) + ":" + kCrLf + dump;
    } else if (tag == 0xA1) {
      // Ends the line of the part before, unless it has already ended, so that no blank line
      // appears between the two.
      if (!text.empty() && !EndsWithCrLf(text)) text += kCrLf;
      CqemGeneralNames names;
      CqemString namesText;
      (void)names.ReadItems(v.der, &c);
      (void)names.GetText(namesText, 0);
      std::string indented(View(namesText));
      qem::cert::PrefixLines(indented, kIndent);
      text += Text(410) + ":" + kCrLf + indented;
    } else if (tag == 0x82) {
      if (!text.empty() && !EndsWithCrLf(text)) text += kCrLf;
      CqemDerInteger serial;
      text += Text(411) + ":" + kCrLf + kIndent + "0x";
      // The implicit tag hides the INTEGER, so the number is built from the content bytes alone.
      if (serial.SetFromContent(v.der, &c) == QEM_S_OK) qem::cert::AppendIntegerHex(text, serial);
    }
  }
}

void ExtKeyUsageText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor usages = v.Inside(tag);
  if (tag != 0x30) return;
  CqemDerCursor c;
  c.SetToElement(usages);
  // Each OID gives one line; elements of other types are skipped without a trace.
  for (tag = c.ReadNext(v.der); tag > 0; tag = c.ReadNext(v.der)) {
    if (tag != 0x06) continue;
    const CqemString oid = ViewOfTlv(v.der, c);
    const LONG id = CqemOidToId(oid);
    DWORD number = 0;
    for (const UsageText& usage : kUsageTexts)
      if (usage.id == id) number = usage.text;
    // Id 3002, for example, finds text 5050, while an id that is not in the table leaves number at
    // 0 and takes the OID name.
    text += (number ? Text(number) : OidName(oid, 5)) + kCrLf;
  }
}

void AuthorityInfoAccessText(const ExtnValue& v, std::string& text) {
  LONG tag;
  const CqemDerCursor descriptions = v.Inside(tag);
  if (tag != 0x30) return;
  CqemDerCursor c;
  c.SetToElement(descriptions);
  bool first = true;
  for (tag = c.ReadNext(v.der); tag > 0; tag = c.ReadNext(v.der)) {
    if (tag != 0x30) continue;
    CqemDerCursor d;
    d.SetToElement(c);
    if (d.ReadNext(v.der) != 0x06) continue;
    // Taken before d moves on to the location. The view keeps the method's position, so it can
    // still be used after the next read.
    const CqemString method = ViewOfTlv(v.der, d);
    const LONG location = d.ReadNext(v.der);
    // The separator goes in front of every description but the first, so the text does not end in
    // CR LF. Elements skipped above do not reach this point and leave no empty line.
    if (!first) text += kCrLf;
    first = false;
    text += OidName(method, 3);
    // An OCSP responder given as a URI has its own wording, followed by the URI's bytes. Other
    // locations go through CqemGeneralName and read as method, "=", name; without a location the
    // method stands alone.
    if (CqemOidToId(method) == kQemIdAccessMethodOcsp && location == 0x86) {
      text += Text(5055);
      qem::cert::AppendTextBytes(text, v.der.GetData() + d.m_dwContentOffset, d.m_dwContentLength);
    } else if (location > 0) {
      CqemGeneralName name;
      CqemString nameText;
      // The name parses its own m_der, so the element is copied there first. If either step fails,
      // nameText stays empty and nothing follows the "=".
      if (v.der.GetTlv(name.m_der, d) == 1 && CqemSucceeded(name.ReadDer()))
        (void)name.GetText(nameText, 0);
      text += "=" + std::string(View(nameText));
    }
  }
}

// An extension without a text of its own: a line in the library log and its content's bytes.
void UnknownExtensionText(const CqemExtension& extension, const ExtnValue& v, std::string& text) {
  const std::string message =
      OidName(extension.m_oid, 3) + " Unknown extension OID_ID " + std::to_string(extension.m_lId);
  CqemString line;
  (void)CqemDebugLog(line, __FILE__, __LINE__, message.c_str());
  // For an OCTET STRING the content is dumped without its header. Another type, such as an
  // attribute's SET, goes to the DER renderer as a whole element.
  if (v.isOctetString) {
    AppendHexDump(text, v.der.GetData() + v.octet.m_dwContentOffset, v.octet.m_dwContentLength);
    return;
  }
  text += DerText(extension.m_value);
}

// Chooses the builder by suite id. Builders without a status of their own simply stop at malformed
// input, and the result is still 1 with the text gathered so far. Birth date, monetary limit and
// key usage period report their own codes.
DWORD BuildText(const CqemExtension& extension, std::string& text) {
  const ExtnValue v(extension.m_value);
  LONG tag;
  switch (extension.m_lId) {
    case kQemIdDateOfBirth:
      return DateOfBirthText(v, text);
    case kQemIdDateOfCertGen:
      (void)AppendTime(v.der, &v.octet, text);
      return 1;
    case kQemIdMonetaryLimit:
      return MonetaryLimitText(v, text);
    case kQemIdCertInDirSince: {
      // Formatted apart because it belongs inside the language text at "%1"; a time that does not
      // read leaves that place empty.
      std::string time;
      (void)AppendTime(v.der, &v.octet, time);
      text = Text(4989);
      if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, time);
      return 1;
    }
    case kQemIdCertHash:
      CertHashText(v, text);
      return 1;
    case kQemIdSubjectKeyIdentifier: {
      // The key identifier is itself an OCTET STRING inside the extension's OCTET STRING, so the
      // dump starts one level further in.
      const CqemDerCursor key = v.Inside(tag);
      if (tag == 0x04)
        AppendHexDump(text, v.der.GetData() + key.m_dwContentOffset, key.m_dwContentLength);
      return 1;
    }
    case kQemIdKeyUsage:
      KeyUsageText(v, text);
      return 1;
    case kQemIdPrivateKeyUsagePeriod:
      return PrivateKeyUsagePeriodText(v, text);
    case kQemIdSubjectAltName:
    case kQemIdIssuerAltName: {
      CqemGeneralNames names;
      CqemString namesText;
      // Without an OCTET STRING the list stays empty and the text is built from no names.
      if (v.isOctetString) (void)names.ReadDer(v.der, &v.octet);
      (void)names.GetText(namesText, 0);
      text += View(namesText);
      return 1;
    }
    case kQemIdBasicConstraints:
      BasicConstraintsText(v, text);
      return 1;
    case kQemIdCrlDistributionPoints: {
      CqemDistPointList points;
      CqemString pointsText;
      if (v.isOctetString) (void)points.ReadDer(v.der, &v.octet);
      (void)points.GetText(pointsText, 0);
      text += View(pointsText);
      return 1;
    }
    case kQemIdCertificatePolicies:
      PoliciesText(v, text);
      return 1;
    case kQemIdAuthorityKeyIdentifier:
      AuthorityKeyIdentifierText(v, text);
      return 1;
    case kQemIdExtKeyUsage:
      ExtKeyUsageText(v, text);
      return 1;
    case kQemIdQcStatements: {
      CqemQcStatementList statements;
      CqemString statementsText;
      if (v.isOctetString) (void)statements.ReadDer(v.der, &v.octet);
      (void)statements.GetText(statementsText, 0);
      text += View(statementsText);
      return 1;
    }
    case kQemIdAuthorityInfoAccess:
      AuthorityInfoAccessText(v, text);
      return 1;
    default:
      UnknownExtensionText(extension, v, text);
      return 1;
  }
}

}  // namespace

DWORD CqemExtension::GetText(CqemString& out) const noexcept {
  // Emptied before anything is read, so out must not be one of this extension's own strings.
  out.Free();
  try {
    std::string text;
    const DWORD rc = BuildText(*this, text);
    // Text is stored whatever rc says, so a caller can get an error code together with the part
    // that was readable. A failed store takes precedence over the builder's code.
    if (qem::cert::Store(text, out) != QEM_S_OK) return QEM_E_MEMORY;
    return rc;
  } catch (const std::bad_alloc&) {
    out.Free();
    return QEM_E_MEMORY;
  }
}
