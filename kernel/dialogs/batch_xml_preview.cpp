// The batch entry's XML preview: the component job's items and its preview list.
#include "kernel/dialogs/batch_xml_preview.h"

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_client.h"
#include "core/config/module_job_ids.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/jobs/batch_signing.h"
#include "kernel/jobs/xml_signer_description.h"
#include "platform/contract/signing_ids.h"

namespace {

// Turns a batch entry and its signer into an ordered list of data items, sends them to a component
// job and splits the answer into preview entries. CqemXmlPreviewItems only builds the list;
// CqemRunXmlPreview drives any CqemXmlComponentJob through open, set, run, read and close.
// ModuleComponentJob is the implementation that forwards these steps to the kernel's XML-signature
// module, keeping one job handle between the calls.
constexpr LONG kPreviewJob = 0x5002;
// The order mirrors the entry's texts: index 0 belongs to text[2], 1 to text[3] and 2 to text[4].
// Reordering the ids would send values under the wrong item.
constexpr DWORD kXmlOptionItems[] = {0x80000500u, 0x80000510u,
                                     0x80000520u};  // REFXML, SIGID, XPATHEXP

CqemXmlPreviewItem TextItem(DWORD id, const CqemString& text) {
  CqemXmlPreviewItem item;
  item.id = id;
  item.value = text;
  return item;
}

// The module client's answer kept as one result (the module's own code when it failed).
class ModuleComponentJob final : public CqemXmlComponentJob {
 public:
  ModuleComponentJob() { static_cast<void>(m_client.Attach(&CqemKernelFixedModules().XmlSignature())); }
  DWORD Open(LONG jobId) override {
    // The constructor attaches the client without looking at the module's state, so a module that
    // is not loaded is turned away here, before a handle is requested.
    if (!CqemKernelFixedModules().XmlSignature().m_bLoaded) return QEM_E_NOT_SUPPORTED;
    return m_client.SetJob(jobId, &m_lHandle, 0);
  }
  // The value flag has to fit the pointer: bytes are passed as the address of the CqemString
  // itself, text as its character pointer. Text leaves the switch and is sent by the last return.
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
  return CqemXmlSignatureAlgorithm(digest, ecKey);
}

CqemString CqemXmlPreviewSignerDescription(const CqemXmlPreviewInput& input) {
  if (!input.signer) return CqemString();
  CqemString chain = input.signer->m_der;
  // The signer's DER is already in front, so the result is one run of certificates: a signer of
  // 800 bytes with issuers of 900 and 1000 gives 2700 bytes.
  for (const CqemString& issuer : input.issuers) static_cast<void>(chain.AppendBytes(issuer.GetData(), issuer.GetLength()));
  return CqemXmlSignerDescription(*input.signer, chain, input.withSubject);
}

std::vector<CqemXmlPreviewItem> CqemXmlPreviewItems(const CqemXmlPreviewInput& input) {
  std::vector<CqemXmlPreviewItem> items;
  if (!input.entry || !input.signer) return items;
  const CqemBatchFile& entry = *input.entry;
  items.push_back(TextItem(QEMJOB_NP_INPUTFILENAME, entry.text[0]));
  const LONG digest = CqemXmlPreviewDigest(input.keyDefaultDigest);
  // The signature algorithm follows from the digest after its default was applied. A key with
  // default digest 0 and an EC public key therefore gets the EC algorithm for SHA-256.
  const LONG signature = CqemXmlPreviewSignatureAlgorithm(digest, CqemXmlIsEcKey(input.signer->m_subjectPublicKeyInfo));
  CqemString uri;
  if (CqemXmlAlgorithmUri(digest, uri)) items.push_back(TextItem(QEMJOB_NP_ALGDIGEST, uri));
  // The same string serves both lookups; emptying it keeps the digest's URI out of the signature
  // item.
  uri.Free();
  if (CqemXmlAlgorithmUri(signature, uri)) items.push_back(TextItem(QEMJOB_NP_ALGSIGNATURE, uri));
  CqemXmlPreviewItem format;
  format.id = QEMJOB_NP_SIGNATUREFORMAT;
  format.kind = CqemXmlPreviewItem::Kind::Number;
  format.number = input.format;
  items.push_back(format);
  for (int i = 0; i < 3; ++i)
    if (!entry.text[2 + i].IsEmpty()) items.push_back(TextItem(kXmlOptionItems[i], entry.text[2 + i]));
  // Bit 29 is 0x20000000: format 0x20000100 with two attribute certificates adds two items, format
  // 0x100 adds none. A certificate that cannot be encoded is left out.
  if (static_cast<DWORD>(input.format) & kQemFormatAttributeCerts)
    for (const CqemString& der : input.attributeCertificates) {
      CqemString text;
      if (text.Base64Encode(der) == 1) items.push_back(TextItem(QEMJOB_NP_XML_ATTRIBUTECERT, text));
    }
  CqemXmlPreviewItem description;
  description.id = QEMJOB_NP_XML_SIGNER;
  description.kind = CqemXmlPreviewItem::Kind::Bytes;
  description.value = CqemXmlPreviewSignerDescription(input);
  items.push_back(description);
  return items;
}

std::vector<CqemString> CqemXmlPreviewEntries(const CqemString& list) {
  std::vector<CqemString> entries;
  if (list.IsEmpty()) return entries;
  std::vector<CqemXmlListEntry> elements;
  bool complete = false;
  // Both conditions count: a list that was read only in part is not split but kept whole below.
  // For example, the bytes 30 06 04 01 41 04 01 42 hold two elements and give the entries "A" and
  // "B".
  if (CqemXmlReadList(list, elements, complete) && complete) {
    for (CqemXmlListEntry& element : elements) entries.push_back(std::move(element.content));
    return entries;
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
  // Emptied before the first possible return, so a failure never leaves the entries of an earlier
  // run.
  entries.clear();
  DWORD status = component.Open(kPreviewJob);
  if (!CqemSucceeded(status)) return status;
  bool attributesEnded = false;
  for (const CqemXmlPreviewItem& item : items) {
    // If the second of three attribute certificates is refused, the third is skipped without being
    // sent, while the signer's description that follows still goes out.
    if (item.id == QEMJOB_NP_XML_ATTRIBUTECERT && attributesEnded) continue;
    const DWORD set = component.Set(item);
    if (CqemSucceeded(set)) continue;
    // A refused attribute certificate ends their loop only.
    if (item.id == QEMJOB_NP_XML_ATTRIBUTECERT) {
      attributesEnded = true;
      continue;
    }
    // Any other refused item stops the sending; its code stays in status, which makes the run and
    // the read below fall away but not the close.
    status = set;
    break;
  }
  if (CqemSucceeded(status)) status = component.Run();
  CqemString list;
  if (CqemSucceeded(status)) status = component.GetDecoded(QEMJOB_NP_XML_TOBESIGNED, list);
  // The answer is already in the local list, so the job can be closed before the list is split. A
  // failed Open returned earlier and does not reach this call.
  component.Close();
  if (CqemSucceeded(status)) entries = CqemXmlPreviewEntries(list);
  return status;
}
