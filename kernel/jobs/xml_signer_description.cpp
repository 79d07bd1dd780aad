#include "kernel/jobs/xml_signer_description.h"

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cert/name.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/ident/xmldsig_uris.h"
#include "kernel/base/digest_algorithm.h"

namespace {

// One DER element at data[0]: its header and content length; false when it does not fit.
bool ReadElement(const BYTE* data, DWORD length, DWORD& header, DWORD& content) {
  if (length < 2) return false;
  DWORD at = 2, value = data[1];
  if (value & 0x80) {
    const DWORD octets = value & 0x7F;
    if (octets == 0 || octets > 4 || length < 2 + octets) return false;
    value = 0;
    for (DWORD i = 0; i < octets; ++i) value = (value << 8) | data[at++];
  }
  if (value > length - at) return false;
  header = at;
  content = value;
  return true;
}

// The serial number INTEGER's content as upper-case hex.
CqemString SerialText(const CqemCertificate& certificate) {
  const CqemString& serial = certificate.m_serialNumber;
  DWORD header = 0, content = 0;
  CqemString digits, text;
  if (serial.GetLength() && serial.GetData()[0] == 0x02 &&
      ReadElement(serial.GetData(), serial.GetLength(), header, content) &&
      digits.SetBytes(serial.GetData() + header, content) == 1)
    static_cast<void>(digits.ToHex(2, text));
  text.MakeUpper();
  return text;
}

void AppendWrapped(BYTE tag, const CqemString& content, CqemString& out) {
  CqemString element;
  if (content.WrapTlv(tag, element) == 1) static_cast<void>(out.AppendBytes(element.GetData(), element.GetLength()));
}

}  // namespace

LONG CqemXmlSigningDigest(LONG keyDefaultDigest) noexcept {
  return CqemIsSigningDigest(keyDefaultDigest) ? keyDefaultDigest : kQemIdSha256;
}

LONG CqemXmlSignatureAlgorithm(LONG digest, bool ecKey) noexcept {
  if (ecKey) {
    switch (digest) {
      case kQemIdSha256: return kQemIdEcdsaSha256;
      case kQemIdSha384: return kQemIdEcdsaSha384;
      case kQemIdSha512: return kQemIdEcdsaSha512;
      case kQemIdSha224: return kQemIdEcdsaSha224;
      default: return kQemIdEcdsaSha1;
    }
  }
  switch (digest) {
    case kQemIdRipemd160: return kQemIdRsaRipemd160;
    case kQemIdMd5: return kQemIdMd5WithRsa;
    case kQemIdSha256: return kQemIdSha256WithRsa;
    case kQemIdSha384: return kQemIdSha384WithRsa;
    case kQemIdSha512: return kQemIdSha512WithRsa;
    case kQemIdSha224: return kQemIdSha224WithRsa;
    default: return kQemIdSha1WithRsa;
  }
}

bool CqemXmlIsEcKey(const CqemString& subjectPublicKeyInfo) {
  const BYTE* at = subjectPublicKeyInfo.GetData();
  DWORD length = subjectPublicKeyInfo.GetLength(), header = 0, content = 0;
  // SEQUENCE { SEQUENCE { OID ... } ... }: into two levels, then the OID.
  for (int level = 0; level < 2; ++level) {
    if (!at || !ReadElement(at, length, header, content) || at[0] != 0x30) return false;
    at += header;
    length = content;
  }
  if (!ReadElement(at, length, header, content) || at[0] != 0x06) return false;
  CqemString oid;
  if (oid.SetBytes(at, header + content) != 1) return false;
  return CqemOidToId(oid) == kQemIdEcPublicKey;
}

bool CqemXmlAlgorithmUri(LONG id, CqemString& uri) {
  CqemString oid;
  return CqemSucceeded(CqemAlgIdToOid(id, oid)) && CqemSucceeded(CqemOidToXmlDsigUri(oid, uri)) && !uri.IsEmpty();
}

CqemString CqemXmlNameLine(const CqemString& nameDer) {
  CqemName name;
  CqemString text;
  if (name.ReadDer(nameDer) != 1 || name.GetText(text) != 1) return CqemString();
  static_cast<void>(text.Replace("\r\n", ","));
  static_cast<void>(text.Replace("\n", ","));
  static_cast<void>(text.Replace("\r", ""));
  static_cast<void>(text.Replace(" = ", "="));
  if (text.GetLength() && text.GetData()[text.GetLength() - 1] == ',') text.SetLength(text.GetLength() - 1);
  return text;
}

CqemString CqemXmlSignerDescription(const CqemCertificate& signer, const CqemString& chainDer, bool withSubject) {
  CqemString out;
  AppendWrapped(0xA0, CqemXmlNameLine(signer.m_issuerName), out);
  AppendWrapped(0xA1, SerialText(signer), out);
  if (withSubject) AppendWrapped(0xA2, CqemXmlNameLine(signer.m_subjectName), out);
  CqemString sequence;
  if (chainDer.WrapTlv(0x30, sequence) == 1) AppendWrapped(0xA3, sequence, out);
  return out;
}

bool CqemXmlReadList(const CqemString& list, std::vector<CqemXmlListEntry>& entries, bool& complete) {
  entries.clear();
  complete = false;
  const BYTE* at = list.GetData();
  DWORD length = list.GetLength(), header = 0, content = 0;
  if (!length || at[0] != 0x30 || !ReadElement(at, length, header, content) || header + content != length)
    return false;
  at += header;
  length = content;
  while (length && ReadElement(at, length, header, content)) {
    CqemXmlListEntry entry;
    entry.tag = at[0];
    if (entry.content.SetBytes(at + header, content) != 1) break;
    entries.push_back(std::move(entry));
    at += header + content;
    length -= header + content;
  }
  complete = length == 0;
  return true;
}
