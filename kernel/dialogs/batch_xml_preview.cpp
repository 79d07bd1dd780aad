// The batch entry's XML preview: the component job's items and its preview list.
#include "kernel/dialogs/batch_xml_preview.h"

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cert/name.h"
#include "core/config/module_client.h"
#include "core/config/module_job_ids.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/ident/xmldsig_uris.h"
#include "kernel/batch_signing.h"
#include "kernel/fixed_modules.h"
#include "kernel/kernel_statics.h"
#include "kernel/signing_ids.h"

namespace {

constexpr LONG kPreviewJob = 0x5002;
constexpr DWORD kDigestUriItem = 0x80000300u, kSignatureUriItem = 0x80000310u;
constexpr DWORD kXmlOptionItems[] = {0x80000500u, 0x80000510u, 0x80000520u};  // REFXML, SIGID, XPATHEXP
constexpr DWORD kAttributeCertificateItem = 0x800000D0u, kSignerItem = 0x80000640u;
constexpr DWORD kPreviewListItem = 0x80000620u;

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

// Whether a SubjectPublicKeyInfo names the EC public key algorithm (1233).
bool IsEcKey(const CqemString& spki) {
  const BYTE* at = spki.GetData();
  DWORD length = spki.GetLength(), header = 0, content = 0;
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

bool AlgorithmUri(LONG id, CqemString& uri) {
  CqemString oid;
  return CqemSucceeded(CqemAlgIdToOid(id, oid)) && CqemSucceeded(CqemOidToXmlDsigUri(oid, uri));
}

CqemXmlPreviewItem TextItem(DWORD id, const CqemString& text) {
  CqemXmlPreviewItem item;
  item.id = id;
  item.value = text;
  return item;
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

// The module client's answer kept as one result (the module's own code when it failed).
class ModuleComponentJob final : public CqemXmlComponentJob {
 public:
  ModuleComponentJob() { static_cast<void>(m_client.Attach(&CqemKernelFixedModules().XmlSignature())); }
  DWORD Open(LONG jobId) override {
    if (!CqemKernelFixedModules().XmlSignature().m_bLoaded) return QEM_E_NOT_SUPPORTED;
    return m_client.SetJob(jobId, &m_lHandle, 0);
  }
  DWORD Set(const CqemXmlPreviewItem& item) override {
    const LONG id = static_cast<LONG>(item.id);
    switch (item.kind) {
      case CqemXmlPreviewItem::Kind::Number: return m_client.SetNumber(m_lHandle, id, item.number, 0);
      case CqemXmlPreviewItem::Kind::Bytes:
        return m_client.SetData(m_lHandle, id, &item.value, CqemModuleClient::kValueBytes, 0);
      case CqemXmlPreviewItem::Kind::Text: break;
    }
    return m_client.SetData(m_lHandle, id, item.value.GetText(), CqemModuleClient::kValueText, 0);
  }
  DWORD Run() override { return m_client.DoJob(m_lHandle); }
  DWORD GetDecoded(DWORD id, CqemString& out) override {
    return m_client.GetData(m_lHandle, static_cast<LONG>(id), out, 1);
  }
  void Close() override { static_cast<void>(m_client.CloseJob(m_lHandle)); }

 private:
  CqemModuleClient m_client;
  LONG m_lHandle = 0;
};

}  // namespace

LONG CqemXmlPreviewDigest(LONG keyDefaultDigest) noexcept {
  return keyDefaultDigest == 0 || keyDefaultDigest == -1 ? kQemIdSha256 : keyDefaultDigest;
}

LONG CqemXmlPreviewSignatureAlgorithm(LONG digest, bool ecKey) noexcept {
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

CqemString CqemXmlPreviewNameLine(const CqemString& nameDer) {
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

CqemString CqemXmlPreviewSignerDescription(const CqemXmlPreviewInput& input) {
  CqemString out;
  if (!input.signer) return out;
  const CqemCertificate& signer = *input.signer;
  AppendWrapped(0xA0, CqemXmlPreviewNameLine(signer.m_issuerName), out);
  AppendWrapped(0xA1, SerialText(signer), out);
  if (input.withSubject) AppendWrapped(0xA2, CqemXmlPreviewNameLine(signer.m_subjectName), out);
  CqemString chain = signer.m_der;
  for (const CqemString& issuer : input.issuers) static_cast<void>(chain.AppendBytes(issuer.GetData(), issuer.GetLength()));
  CqemString sequence;
  if (chain.WrapTlv(0x30, sequence) == 1) AppendWrapped(0xA3, sequence, out);
  return out;
}

std::vector<CqemXmlPreviewItem> CqemXmlPreviewItems(const CqemXmlPreviewInput& input) {
  std::vector<CqemXmlPreviewItem> items;
  if (!input.entry || !input.signer) return items;
  const CqemBatchFile& entry = *input.entry;
  items.push_back(TextItem(QEMJOB_NP_INPUTFILENAME, entry.text[0]));
  const LONG digest = CqemXmlPreviewDigest(input.keyDefaultDigest);
  const LONG signature = CqemXmlPreviewSignatureAlgorithm(digest, IsEcKey(input.signer->m_subjectPublicKeyInfo));
  CqemString uri;
  if (AlgorithmUri(digest, uri)) items.push_back(TextItem(kDigestUriItem, uri));
  uri.Free();
  if (AlgorithmUri(signature, uri)) items.push_back(TextItem(kSignatureUriItem, uri));
  CqemXmlPreviewItem format;
  format.id = QEMJOB_NP_SIGNATUREFORMAT;
  format.kind = CqemXmlPreviewItem::Kind::Number;
  format.number = input.format;
  items.push_back(format);
  for (int i = 0; i < 3; ++i)
    if (!entry.text[2 + i].IsEmpty()) items.push_back(TextItem(kXmlOptionItems[i], entry.text[2 + i]));
  if (static_cast<DWORD>(input.format) & kQemFormatAttributeCerts)
    for (const CqemString& der : input.attributeCertificates) {
      CqemString text;
      if (text.Base64Encode(der) == 1) items.push_back(TextItem(kAttributeCertificateItem, text));
    }
  CqemXmlPreviewItem description;
  description.id = kSignerItem;
  description.kind = CqemXmlPreviewItem::Kind::Bytes;
  description.value = CqemXmlPreviewSignerDescription(input);
  items.push_back(description);
  return items;
}

std::vector<CqemString> CqemXmlPreviewEntries(const CqemString& list) {
  std::vector<CqemString> entries;
  const BYTE* at = list.GetData();
  DWORD length = list.GetLength(), header = 0, content = 0;
  if (!length) return entries;
  if (at[0] == 0x30 && ReadElement(at, length, header, content) && header + content == length) {
    at += header;
    length = content;
    while (length && ReadElement(at, length, header, content)) {
      CqemString entry;
      if (entry.SetBytes(at + header, content) == 1) entries.push_back(std::move(entry));
      at += header + content;
      length -= header + content;
    }
    if (!length) return entries;
    entries.clear();
  }
  CqemString whole;
  if (whole.SetBytes(list.GetData(), list.GetLength()) == 1) entries.push_back(std::move(whole));
  return entries;
}

std::unique_ptr<CqemXmlComponentJob> CqemKernelXmlComponentJob() {
  return std::make_unique<ModuleComponentJob>();
}

DWORD CqemRunXmlPreview(CqemXmlComponentJob& component, const std::vector<CqemXmlPreviewItem>& items,
                        std::vector<CqemString>& entries) {
  entries.clear();
  DWORD status = component.Open(kPreviewJob);
  if (!CqemSucceeded(status)) return status;
  bool attributesEnded = false;
  for (const CqemXmlPreviewItem& item : items) {
    if (item.id == kAttributeCertificateItem && attributesEnded) continue;
    const DWORD set = component.Set(item);
    if (CqemSucceeded(set)) continue;
    // A refused attribute certificate ends their loop only.
    if (item.id == kAttributeCertificateItem) {
      attributesEnded = true;
      continue;
    }
    status = set;
    break;
  }
  if (CqemSucceeded(status)) status = component.Run();
  CqemString list;
  if (CqemSucceeded(status)) status = component.GetDecoded(kPreviewListItem, list);
  component.Close();
  if (CqemSucceeded(status)) entries = CqemXmlPreviewEntries(list);
  return status;
}
