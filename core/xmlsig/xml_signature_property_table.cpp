// The property table of an XML signature: its XAdES properties, signature value, SignedInfo,
// references, time stamps and OCSP responses.
#include <new>

#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/cms/file_kind.h"
#include "core/cert/property_row.h"
#include "core/cert/wrap_text.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_text.h"
#include "core/ident/xmldsig_uris.h"
#include "core/xmlsig/xml_signature.h"

namespace {

using qem::cert::PutRow;
using qem::cert::RowAnsi;
using qem::cert::RowHex;
using qem::cert::RowText;
using qem::cert::RowTime;
using Row = qem::cert::PropertyRow;

// Turns a parsed signature into table rows, one helper per kind of property. SignedRows and
// UnsignedRows call the helpers in the order in which the rows appear, and the two public methods
// wrap them. Helpers report lack of memory by throwing, which the public methods turn into a
// result code, leaving the rows already put. Many rows lead back to their source through a list
// index or an address, so the signature must stay alive and its lists unchanged while such rows
// are in use.
constexpr DWORD kPlain = qem::cert::kRowSignedBase;
constexpr DWORD kNotReadable = qem::cert::kNotReadableText;
constexpr DWORD kExplained = 5468;  // "see detail"
constexpr int kLongName = 5;

// The assignment reports no error, so a copy that ran out of memory is recognised by its differing
// length. A failed wrap counts as an error only when there is text: an empty source simply gives
// an empty result.
CqemString Wrapped(const CqemString& source) {
  CqemString out = source;
  if (out.GetLength() != source.GetLength()) throw std::bad_alloc();
  if (CqemWrapText(out) != QEM_S_OK && !out.IsEmpty()) throw std::bad_alloc();
  return out;
}

// A long text with its source: the value only points to the detail.
Row LongTextRow(DWORD title, const CqemString& source) {
  Row row;
  row.title = RowText(title);
  row.value = RowText(kExplained);
  row.detail = Wrapped(source);
  // The row does not yet say where its text comes from; callers add the index or the address.
  row.flags = qem::cert::kRowLongText;
  return row;
}

void TextListRows(CqemStringTable& table, DWORD title, const CqemXadesTextList& list) {
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const CqemXadesPropertyText* element = list.GetAt(i);
    if (!element) continue;
    Row row = LongTextRow(title, element->text);
    // The index is the position in the list, not a count of rows: if element 1 of three is null,
    // the two rows carry 0 and 2.
    row.index = static_cast<LONG>(i);
    PutRow(table, row);
  }
}

void SigningTimeRow(const CqemXmlSignature& signature, CqemStringTable& table) {
  // Once the reference to the signed properties has failed its digest, the stated time is no
  // longer covered by the signature, so it gets no row at all.
  if (signature.properties.signingTime.IsEmpty() || signature.SignedPropertiesFailed()) return;
  Row row;
  row.title = RowText(5162);
  CqemTime time;
  // A time that is present but cannot be decoded still gets a row, so the reader sees that one was
  // stated.
  row.value = signature.GetSigningTime(time) == QEM_S_OK ? RowTime(time) : RowText(kNotReadable);
  row.detail = row.value;
  row.flags = kPlain + qem::cert::kRowTimeAddition;
  PutRow(table, row);
}

void RoleRows(CqemXmlSignature& signature, CqemStringTable& table) {
  const CqemXadesProperties& p = signature.properties;
  for (DWORD i = 0; i < p.claimedRoles.GetCount(); ++i) {
    const CqemString* role = p.claimedRoles.GetAt(i);
    if (!role) continue;
    Row row;
    row.title = RowText(5460);
    row.value = RowAnsi(*role);
    row.flags = kPlain;
    PutRow(table, row);
  }
  const CqemCertificate* signer = signature.GetSignerCertificate();
  CqemCertList& roles = signature.GetCertifiedRoles();
  // Claimed roles are plain text and complete in their row; a certified role is a certificate, so
  // its row carries the list index by which it can be found again.
  for (DWORD i = 0; i < roles.GetCount(); ++i) {
    CqemCertificate* role = roles.GetAt(i);
    if (!role) continue;
    Row row;
    row.title = RowText(406);
    qem::cert::AttributeCertificateRow(*role, signer, kPlain, "\r\n", row);
    row.index = static_cast<LONG>(i);
    PutRow(table, row);
  }
}

// The value is the first part that is not empty, the detail lists them all. With only country "DE"
// and postal code "10115" the value is "DE" and the detail has two lines.
void PlaceRow(const CqemXadesProperties& p, CqemStringTable& table) {
  struct Part {
    const CqemString& text;
    DWORD name;
  };
  const Part parts[] = {
      {p.city, 5462}, {p.stateOrProvince, 5463}, {p.countryName, 5464}, {p.postalCode, 5465}};
  Row row;
  CqemString detail;
  for (const Part& part : parts) {
    if (part.text.IsEmpty()) continue;
    if (row.value.IsEmpty()) row.value = RowAnsi(part.text);
    detail.AppendString(RowText(part.name));
    detail.Append(": ");
    detail.AppendString(part.text);
    detail.Append("\r\n");
  }
  // Empty only when all four parts are, since each part used adds at least its name.
  if (detail.IsEmpty()) return;
  row.title = RowText(5461);
  row.detail = RowAnsi(detail);
  row.flags = kPlain;
  PutRow(table, row);
}

void CertificateReferenceRows(const CqemXadesProperties& p, CqemStringTable& table) {
  for (DWORD i = 0; i < p.signingCertRefs.GetCount(); ++i) {
    const CqemXadesCertRef* ref = p.signingCertRefs.GetAt(i);
    if (!ref) continue;
    Row row;
    row.title = RowText(5480);
    // Issuer and serial number identify the certificate best for a reader, as in "CN=CA, 17";
    // without an issuer the digest in hexadecimal takes their place.
    if (!ref->issuerName.IsEmpty()) {
      CqemString value = ref->issuerName;
      value.Append(", ");
      value.AppendString(ref->serialNumber);
      row.value = RowAnsi(value);
    } else {
      row.value = RowHex(ref->digestValue, 3);
    }
    // Part holds references, so this string must live as long as parts is read.
    const CqemString digest = RowHex(ref->digestValue, 3);
    struct Part {
      const CqemString& text;
      DWORD name;
    };
    const Part parts[] = {{ref->issuerName, 410},
                          {ref->serialNumber, 411},
                          {ref->uri, 5475},
                          {ref->digestMethod, 846},
                          {digest, 5127}};
    CqemString detail;
    for (const Part& part : parts) {
      if (part.text.IsEmpty()) continue;
      detail.AppendString(RowText(part.name));
      detail.Append(":\r\n   ");
      detail.AppendString(part.text);
      detail.Append("\r\n");
    }
    row.detail = RowAnsi(detail);
    row.flags = kPlain;
    PutRow(table, row);
  }
}

// The policy identifier as value; without one the start of the policy text.
void PolicyRow(const CqemXadesProperties& p, CqemStringTable& table) {
  // The detail and the address both rest on the policy text, so an identifier alone makes no row.
  if (p.policyText.IsEmpty()) return;
  Row row = LongTextRow(5466, p.policyText);
  if (!p.policyId.IsEmpty()) {
    row.value = RowAnsi(p.policyId);
  } else {
    CqemString head;
    if (p.policyText.Left(head, 64) != 1) throw std::bad_alloc();
    head.Append("...");
    row.value = RowAnsi(head);
  }
  // Points into the signature itself, not to a copy.
  row.address = &p.policyText;
  PutRow(table, row);
}

void SignatureValueRows(const CqemXmlSignature& signature, CqemStringTable& table) {
  Row row;
  row.title = RowText(4105);
  CqemString oidText, oid;
  // The URI becomes OID text, then an OID element, then a name. The first step that fails ends the
  // chain, and the value reads as not readable; the detail still shows the octets.
  if (CqemXmlDsigUriToOid(signature.signatureMethod, oidText) == QEM_S_OK &&
      CqemOidFromText(oidText, oid, kQemOidElement) == QEM_S_OK &&
      CqemOidName(oid, kLongName, row.value) == QEM_S_OK) {
    if (signature.schemeKind >= 0) {
      // The size is that of the signature value, not of the key: 256 octets give "(2048bit)".
      CqemString bits;
      (void)bits.SetNumber(static_cast<LONG>(signature.signatureValue.GetLength() * 8), 10, 0);
      row.value.Append(" (");
      row.value.AppendString(bits);
      row.value.Append("bit)");
    }
  } else {
    row.value = RowText(kNotReadable);
  }
  row.detail = RowHex(signature.signatureValue, 3);
  row.flags = kPlain;
  PutRow(table, row);

  // A negative schemeKind suppresses both the size above and the scheme row.
  if (signature.schemeKind < 0) return;
  Row scheme;
  scheme.title = RowText(5445);
  // Any kind other than 1 and 2, including the initial 0, takes the last text.
  scheme.value = RowText(signature.schemeKind == 1   ? 5447
                         : signature.schemeKind == 2 ? 5448
                                                     : 5446);
  scheme.detail = scheme.value;
  scheme.flags = kPlain;
  PutRow(table, scheme);
}

void LabelRow(const CqemXmlSignature& signature, CqemStringTable& table) {
  // One label is enough for a row. With only label2 set the value is empty, but the detail still
  // has a line for both.
  if (signature.label1.IsEmpty() && signature.label2.IsEmpty()) return;
  Row row;
  row.title = RowText(5488);
  row.value = RowAnsi(signature.label1);
  row.detail = RowText(5489);
  row.detail.Append("=");
  row.detail.AppendString(row.value);
  row.detail.Append("\r\n");
  row.detail.AppendString(RowText(5490));
  row.detail.Append("=");
  row.detail.AppendString(RowAnsi(signature.label2));
  row.flags = kPlain;
  PutRow(table, row);
}

// Text, TIFF and PDF documents are ones the dialogs can show.
DWORD DocumentFlags(const CqemString& data) {
  // The file is attached to this view by pointer, so view is declared first and thus destroyed
  // after file.
  CqemString view;
  (void)view.SetView(data.GetData(), data.GetLength());
  CqemFile file;
  file.AttachString(&view);
  DWORD kind = kCqemFileUnknown;
  // Reset so that whatever a failed call left in kind is not used; such data counts as an ordinary
  // document.
  if (!CqemSucceeded(CqemIdentifyFileKind(file, &kind))) kind = kCqemFileUnknown;
  return kind == kCqemFileText || kind == kCqemFileTiff || kind == kCqemFilePdf
             ? qem::cert::kRowKnownDocument
             : qem::cert::kRowDocument;
}

void ReferenceRows(const CqemXmlSignature& signature, CqemStringTable& table) {
  for (DWORD i = 0; i < signature.references.GetCount(); ++i) {
    const CqemXmlReference* ref = signature.references.GetAt(i);
    if (!ref) continue;
    const bool document = (ref->referenceFlags & 1) != 0;
    // A digestResult of 0, not checked yet, is shown like a failed one, so CheckReferences has to
    // run before the table is built.
    const bool verified = ref->digestResult == 1;
    Row row;
    row.title = RowText(5473);
    // For example, referenceFlags 3 has bit 0 set and means a document; with digestResult -1 it
    // gets text 5483.
    row.value = RowText(verified ? (document ? 5482 : kExplained) : (document ? 5483 : 5481));
    // The content of a document is not copied into the detail; the row's flag and index lead to
    // it.
    if (document) {
      row.flags = DocumentFlags(ref->data);
    } else {
      row.detail = Wrapped(ref->data);
      row.flags = qem::cert::kRowLongText;
    }
    row.index = static_cast<LONG>(i);
    PutRow(table, row);
  }
}

void SignedRows(CqemXmlSignature& signature, CqemStringTable& table) {
  const CqemXadesProperties& p = signature.properties;
  SigningTimeRow(signature, table);
  RoleRows(signature, table);
  PlaceRow(p, table);
  CertificateReferenceRows(p, table);
  PolicyRow(p, table);
  TextListRows(table, 5467, p.dataObjectFormats);
  TextListRows(table, 5469, p.commitmentTypes);
  TextListRows(table, 5470, p.allDataObjectsTimeStamps);
  TextListRows(table, 5471, p.individualTimeStamps);
  SignatureValueRows(signature, table);
  LabelRow(signature, table);
  Row signedInfo = LongTextRow(5472, signature.signedInfo);
  // SignedInfo is a single string without a list, so an address stands in for the index.
  signedInfo.address = &signature.signedInfo;
  PutRow(table, signedInfo);
  ReferenceRows(signature, table);
}

void TimeStampRows(CqemStringTable& table, DWORD title, CqemXmlTimeStampList& list) {
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    CqemXmlTimeStamp* stamp = list.GetAt(i);
    if (!stamp) continue;
    const CqemTimeStampToken& token = stamp->GetToken();
    Row row;
    row.title = RowText(title);
    // This asks whether the token could be decoded, not whether it was verified.
    if (token.m_dwDecodeResult == QEM_S_OK && token.m_bKind != CqemTimeStampToken::kUnusable) {
      row.value = RowTime(token.m_tokenInfo.genTime);
      (void)token.GetSummaryText(row.detail);
      row.flags = qem::cert::kRowTimeStamp;
      row.index = static_cast<LONG>(i);
    } else {
      row.value = RowText(kNotReadable);
      // The raw octets are shown instead; flags and index keep their defaults, so the row does not
      // present itself as a time stamp.
      row.detail = RowHex(stamp->tokenDer, 2);
    }
    PutRow(table, row);
  }
}

void UnsignedRows(CqemXmlSignature& signature, CqemStringTable& table) {
  // The same order as in VerifyTimeStamps and FirstTimeStamp. Each list counts its index from 0,
  // so index 0 can occur twice; the title tells the lists apart.
  TimeStampRows(table, 5474, signature.timeStampsB);
  TimeStampRows(table, 5157, signature.timeStampsA);
  CqemOcspResponseList& responses = signature.GetOcspResponses();
  for (DWORD i = 0; i < responses.GetCount(); ++i) {
    CqemOcspResponse* response = responses.GetAt(i);
    if (!response) continue;
    Row row;
    row.title = RowText(5176);
    const CqemTime producedAt = response->GetProducedAt();
    if (response->Parse() == QEM_S_OK && producedAt.GetKind() == 0) {
      row.value = RowTime(producedAt);
      row.detail = RowText(5199);
      row.detail.Append(" ");
      row.detail.AppendString(row.value);
      row.flags = qem::cert::kRowOcspResponse;
      row.index = static_cast<LONG>(i);
    } else {
      row.value = RowText(kNotReadable);
      row.detail = RowHex(response->m_image, 2);
    }
    PutRow(table, row);
  }
}

}  // namespace

// Appends only: it neither empties the table nor sets the column count, which BuildPropertyTable
// does for itself.
DWORD CqemXmlSignature::AddPropertyRows(BOOL signedPart, CqemStringTable& table) noexcept {
  try {
    if (signedPart)
      SignedRows(*this, table);
    else
      UnsignedRows(*this, table);
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}

DWORD CqemXmlSignature::BuildPropertyTable(CqemStringTable& table) noexcept {
  table.DeleteAll();
  table.SetColumnCount(5);
  try {
    // Without a signer certificate only this row is left out; the rest of the table is still
    // built.
    if (CqemCertificate* signer = GetSignerCertificate()) {
      Row row;
      row.title = RowText(303);
      (void)signer->BuildStatusText(102, row.value);
      (void)signer->BuildStatusText(101, row.detail);
      row.flags = qem::cert::kRowSignerCertificate;
      PutRow(table, row);
    }
    SignedRows(*this, table);
    UnsignedRows(*this, table);
    // Put last, after everything that can throw before it, so a table that was cut short has no
    // closing row.
    Row last;
    last.title = RowText(5477);
    last.value = RowText(5479);
    last.detail = last.value;
    last.flags = kPlain;
    PutRow(table, last);
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}
