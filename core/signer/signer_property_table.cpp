// The property table of a CMS signer: one row per attribute, the signature and its scheme.
//
// Rows have five strings: title, value, detail, a 4-byte flag word and a 4-byte reference (a
// list index) or nothing (core/cert/property_row.h). The dialogs choose icons and actions by
// the flag word.
#include "core/signer/signer_property_table.h"

#include <memory>
#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/property_row.h"
#include "core/cms/ess_signing_certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/cms/signer_info.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_to_id.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/ident/suite_ids.h"
#include "core/cert/der_value_text.h"

namespace {

using qem::cert::PutRow;
using qem::cert::RowHex;
using qem::cert::RowText;
using qem::cert::RowTime;
using qem::cert::SetNotReadable;
using qem::cert::ShortHex;
using Row = qem::cert::PropertyRow;

constexpr DWORD kSignedBase = qem::cert::kRowSignedBase;
constexpr DWORD kNotReadable = qem::cert::kNotReadableText;

// Name kinds of the table: 3 (short) for algorithms, 4 (normal) for attribute types.
constexpr int kAlgorithmName = 3;
constexpr int kAttributeName = 4;

// The text rendering of an element: the whole rendering as detail, as value when it is shorter
// than 21 characters, else its first 20 and " ...".
void SetShownText(Row& row, const CqemString& element, const CqemString& detailSource) {
  CqemString shown;
  (void)CqemSetDerText(shown, element);
  if (shown.GetLength() < 21) {
    row.value = shown;
  } else {
    (void)shown.Left(row.value, 20);
    row.value.Append(" ...");
  }
  (void)CqemSetDerText(row.detail, detailSource);
}

// The suite's own attribute: a SEQUENCE is walked for the element behind its first OID, and
// further in while that element is a SEQUENCE itself.
CqemString InnermostValue(const CqemString& first) {
  CqemString current = first;
  for (int depth = 0; depth < 32; ++depth) {
    CqemDerCursor c;
    if (current.ReadTlv(c) != 0x30) break;
    CqemDerCursor inner;
    inner.SetToElement(c);
    LONG tag = current.ReadTlvInside(inner);
    while (tag >= 0 && tag != 0x06) tag = current.ReadTlv(inner);
    if (tag != 0x06 || current.ReadTlv(inner) < 0) break;
    CqemString next;
    if (current.GetTlv(next, inner) != 1) throw std::bad_alloc();
    current.MoveFrom(next);
  }
  return current;
}

bool IsTextTag(LONG tag) {
  switch (tag) {
    case 1:
    case 2:
    case 6:
    case 12:
    case 19:
    case 20:
    case 22:
    case 24:
    case 26:
    case 30:
      return true;
    default:
      return false;
  }
}

// The n-th distinct time-stamp image among the signed, then the unsigned token attributes:
// the order in which the signer's token list holds them.
class TokenOrder {
 public:
  LONG IndexOf(const CqemString& image) {
    for (DWORD i = 0; i < m_count; ++i)
      if (m_images[i].IsEqual(image)) return static_cast<LONG>(i);
    if (m_count == kMax) return -1;
    m_images[m_count] = image;
    return static_cast<LONG>(m_count++);
  }

 private:
  static constexpr DWORD kMax = 64;
  CqemString m_images[kMax];
  DWORD m_count = 0;
};

struct Walk {
  CqemSignerInfo& signer;
  CqemStringTable& table;
  DWORD base;
  LONG certificates = 0;  // running index of the certificates taken from attributes
  LONG ocspResponses = 0;
};

// The signer's listed attribute certificate equal to the decoded one, added when it is not
// listed yet (an unsigned attribute, say); its index there is the row's reference.
void AttributeCertificateRow(Walk& walk, Row& row, std::unique_ptr<CqemCertificate> decoded) {
  CqemCertList& list = walk.signer.GetAttributeCertificates();
  LONG index = list.FindLastMatch(*decoded);
  if (index < 0) {
    if (list.AddUnique(std::move(decoded)) != QEM_S_OK) throw std::bad_alloc();
    index = static_cast<LONG>(list.GetCount()) - 1;
  }
  CqemCertificate* holder =
      walk.signer.m_signerCertificate.m_der.IsEmpty() ? nullptr : &walk.signer.m_signerCertificate;
  qem::cert::AttributeCertificateRow(*list.GetAt(static_cast<DWORD>(index)), holder, walk.base,
                                     nullptr, row);
  row.index = index;
}

void CertificateRow(Walk& walk, Row& row, const CqemString& element, LONG id) {
  auto certificate = std::make_unique<CqemCertificate>();
  if (certificate->m_der.SetBytes(element.GetData(), element.GetLength()) != 1)
    throw std::bad_alloc();
  if (certificate->Decode() != 1) return SetNotReadable(row);
  if (id == kQemIdAttributeCertificate)
    return AttributeCertificateRow(walk, row, std::move(certificate));
  (void)certificate->BuildStatusText(102, row.value);
  (void)certificate->BuildStatusText(101, row.detail);
  row.flags = walk.base + (id == kQemIdUserCertificate ? 2 : 5);
  row.index = walk.certificates++;
}

void TokenRow(Walk& walk, Row& row, const CqemString& element, TokenOrder& order) {
  CqemTimeStampToken token;
  if (token.m_image.SetBytes(element.GetData(), element.GetLength()) != 1) throw std::bad_alloc();
  if (token.Decode() != QEM_S_OK || token.m_bKind == CqemTimeStampToken::kUnusable)
    return SetNotReadable(row);
  row.value = RowTime(token.m_tokenInfo.genTime);
  (void)token.GetSummaryText(row.detail);
  row.flags = walk.base + 0x10;
  row.index = order.IndexOf(element);
}

// One row per CRL, OCSP response and other value of a revocationValues attribute; the first
// takes the attribute's own row (its title is replaced).
void RevocationRows(Walk& walk, Row& row, const CqemString& element) {
  CqemDerCursor outer;
  if (element.ReadTlv(outer) != 0x30) return SetNotReadable(row);
  CqemDerCursor part;
  part.SetToElement(outer);
  bool any = false;
  for (LONG tag = element.ReadTlvInside(part); tag >= 0; tag = element.ReadTlv(part)) {
    CqemDerCursor item;
    item.SetToElement(part);
    LONG inner = element.ReadTlvInside(item);
    if (tag == 0xA2) inner = 0x30;  // OtherRevVals is one value, shown whole
    for (; inner >= 0; inner = element.ReadTlv(item)) {
      Row value;
      CqemString der;
      if ((tag == 0xA2 ? element.GetTlv(der, part) : element.GetTlv(der, item)) != 1)
        throw std::bad_alloc();
      if (tag == 0xA1) {
        value.title = RowText(5176);
        CqemOcspResponse response;
        if (response.SetImage(der) != QEM_S_OK) throw std::bad_alloc();
        const CqemTime producedAt = response.GetProducedAt();
        if (response.Parse() == QEM_S_OK && producedAt.GetKind() == 0) {
          value.value = RowTime(producedAt);
          value.detail = RowText(5199);
          value.detail.Append(" ");
          value.detail.AppendString(value.value);
          value.flags = walk.base + 0x30;
          value.index = walk.ocspResponses++;
        } else {
          SetNotReadable(value);
          value.flags = walk.base;
        }
      } else {
        value.title = RowText(tag == 0xA0 ? 5177 : 5178);
        value.value = ShortHex(der);
        value.detail = value.value;
        value.flags = walk.base;
      }
      PutRow(walk.table, value);
      any = true;
      if (tag == 0xA2) break;
    }
  }
  if (!any)
    SetNotReadable(row);
  else
    row.title.Free();  // the rows above stand for the attribute
}

// The ESS text as detail; on one line (blank lines and line ends made commas) as value.
void EssRow(Row& row, const CqemString& element, LONG id) {
  CqemEssSigningCertificate ess;
  if (ess.value.SetBytes(element.GetData(), element.GetLength()) != 1) throw std::bad_alloc();
  ess.id = id;
  if (ess.Parse() != QEM_S_OK) return SetNotReadable(row);
  (void)ess.GetText(row.detail, 0);
  row.value = row.detail;
  (void)row.value.Replace("\r\n\r\n", ",");
  (void)row.value.Replace("\r\n", ",");
  if (row.value.GetLength() && row.value.GetData()[row.value.GetLength() - 1] == ',')
    row.value.SetLength(row.value.GetLength() - 1);
}

void AttributeRow(Walk& walk, const CqemString& set, const CqemDerCursor& attribute,
                  TokenOrder& order) {
  CqemDerCursor part;
  part.SetToElement(attribute);
  CqemString oid;
  if (set.ReadTlvInside(part) != 0x06 || set.GetTlv(oid, part) != 1) return;
  Row row;
  row.flags = walk.base;
  (void)CqemOidName(oid, kAttributeName, row.title);
  const LONG id = CqemOidToId(oid);

  CqemDerCursor values;
  values.SetToElement(part);
  CqemString valueSet;
  CqemString first;
  CqemDerCursor firstCursor;
  if (set.ReadTlv(part) != 0x31 || set.GetTlvContent(valueSet, part) != 1 ||
      valueSet.ReadTlv(firstCursor) < 0 || valueSet.GetTlv(first, firstCursor) != 1) {
    SetNotReadable(row);
    return PutRow(walk.table, row);
  }

  switch (id) {
    case kQemIdAttributeCertificate:
    case kQemIdUserCertificate:
    case kQemIdCaCertificate:
      CertificateRow(walk, row, first, id);
      break;
    case kQemIdSignatureTimeStampToken:
      TokenRow(walk, row, first, order);
      break;
    case kQemIdContentType:
      if (CqemOidName(first, kAttributeName, row.value) != QEM_S_OK && row.value.IsEmpty())
        row.value = RowText(kNotReadable);
      row.detail = row.value;
      break;
    case kQemIdSigningTime: {
      CqemTime time;
      if (time.ReadDer(first) != QEM_S_OK) {
        SetNotReadable(row);
        break;
      }
      row.value = RowTime(time);
      row.detail = row.value;
      row.flags = walk.base + 0x100;
      break;
    }
    case kQemIdMessageDigest: {
      CqemDerCursor c;
      CqemString digest;
      if (first.ReadTlv(c) != 0x04 || first.GetTlvContent(digest, c) != 1) {
        SetNotReadable(row);
        break;
      }
      (void)CqemOidName(walk.signer.m_digestAlgorithmDer, kAlgorithmName, row.value);
      row.detail = RowHex(digest, 3);
      break;
    }
    case kQemIdSigningCertificate:
    case kQemIdSigningCertificateV2:
      EssRow(row, first, id);
      break;
    case kQemIdRevocationValues:
      RevocationRows(walk, row, first);
      if (row.title.IsEmpty()) return;
      break;
    case kQemIdOwnArc:
      if (firstCursor.m_lTag == 0x0C)
        SetShownText(row, first, first);
      else
        SetShownText(row, InnermostValue(first), valueSet);
      break;
    default:
      if (IsTextTag(firstCursor.m_lTag)) {
        SetShownText(row, first, valueSet);
      } else {
        row.value = ShortHex(valueSet);
        row.detail = row.value;
      }
      break;
  }
  PutRow(walk.table, row);
}

// The hash of RSASSA-PSS parameters (SEQUENCE { [0] AlgorithmIdentifier, ... }), SHA-1 when
// they name none.
CqemString PssHashName(const CqemString& algorithm) {
  static constexpr BYTE kSha1[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
  CqemString hash;
  (void)hash.SetBytes(kSha1, sizeof kSha1);
  CqemDerCursor c;
  if (algorithm.ReadTlv(c) == 0x30 && algorithm.ReadTlvInside(c) == 0x06 &&
      algorithm.ReadTlv(c) == 0x30 && algorithm.ReadTlvInside(c) == 0xA0 &&
      algorithm.ReadTlvInside(c) == 0x30 && algorithm.ReadTlvInside(c) == 0x06)
    (void)algorithm.GetTlv(hash, c);
  CqemString name;
  (void)CqemOidName(hash, kAlgorithmName, name);
  return name;
}

// 3 for RSASSA-PSS, else what the crypto service named for the last signature check.
LONG SchemeKind(const CqemSignerInfo& signer) {
  return signer.m_lPadKind == 3 ? 3 : signer.m_lSchemeKind;
}

void SignatureRows(CqemSignerInfo& signer, CqemStringTable& table) {
  Row row;
  row.title = RowText(4105);
  row.flags = kSignedBase;
  CqemDerCursor c;
  CqemString oid;
  if (signer.m_signatureAlgorithmDer.ReadTlv(c) != 0x30 ||
      signer.m_signatureAlgorithmDer.ReadTlvInside(c) != 0x06 ||
      signer.m_signatureAlgorithmDer.GetTlv(oid, c) != 1) {
    SetNotReadable(row);
  } else {
    (void)CqemOidName(oid, kAlgorithmName, row.value);
    if (CqemOidToId(oid) == kQemIdRsaSsaPss) {
      row.value.Append("/");
      row.value.AppendString(PssHashName(signer.m_signatureAlgorithmDer));
    }
    if (SchemeKind(signer) >= 0) {
      CqemString bits;
      (void)bits.SetNumber(static_cast<LONG>(signer.m_signature.GetLength() * 8), 10, 0);
      row.value.Append(" (");
      row.value.AppendString(bits);
      row.value.Append("bit)");
    }
    row.detail = RowHex(signer.m_signature, 3);
  }
  PutRow(table, row);
  const LONG kind = SchemeKind(signer);
  if (kind < 0) return;
  Row scheme;
  scheme.title = RowText(5445);
  scheme.value = RowText(kind == 1 ? 5447 : kind == 2 ? 5448 : kind == 3 ? 5484 : 5446);
  scheme.detail = scheme.value;
  scheme.flags = kSignedBase;
  PutRow(table, scheme);
}

DWORD AddRows(CqemSignerInfo& signer, BOOL signedPart, CqemStringTable& table, TokenOrder& order) {
  Walk walk{signer, table, signedPart ? kSignedBase : 0};
  const CqemString& set = signedPart ? signer.m_signedAttributes : signer.m_unsignedAttributes;
  CqemDerCursor attribute;
  for (LONG tag = set.ReadTlv(attribute); tag >= 0; tag = set.ReadTlv(attribute))
    if (tag == 0x30) AttributeRow(walk, set, attribute, order);
  return QEM_S_OK;
}

}  // namespace

namespace qem::signer {

DWORD AddAttributeRows(CqemSignerInfo& signer, BOOL signedPart, CqemStringTable& table) {
  try {
    TokenOrder order;
    // Token references count the signed tokens first, also when only the unsigned rows are made.
    if (!signedPart) {
      CqemStringTable scratch(5);
      (void)AddRows(signer, TRUE, scratch, order);
    }
    return AddRows(signer, signedPart, table, order);
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}

DWORD BuildPropertyTable(CqemSignerInfo& signer, CqemStringTable& table) {
  table.DeleteAll();
  table.SetColumnCount(5);
  try {
    if (signer.m_signerCertificate.GetDerLength() > 0) {
      Row row;
      row.title = RowText(303);
      (void)signer.m_signerCertificate.BuildStatusText(102, row.value);
      (void)signer.m_signerCertificate.BuildStatusText(101, row.detail);
      row.flags = 4;
      PutRow(table, row);
    }
    TokenOrder order;
    (void)AddRows(signer, TRUE, table, order);
    SignatureRows(signer, table);
    (void)AddRows(signer, FALSE, table, order);
    Row last;
    last.title = RowText(5477);
    last.value = RowText(5478);
    last.detail = last.value;
    last.flags = kSignedBase;
    PutRow(table, last);
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_MEMORY);
  }
}

}  // namespace qem::signer
