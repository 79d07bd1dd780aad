// CqemCmsFile: loading a signature document from files or memory.
#include "core/cms/cms_file.h"

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cms/signature_file.h"
#include "core/cms/signer_info.h"
#include "core/crypto/file_digest_memo.h"

namespace {

constexpr DWORD kFileNotFound = 0xEFFF0002u;

// The reader answers 0 for bytes that are no SignedData; a load answers a failure code for
// them, since 0 is no result code and would read as a verdict.
DWORD NotLoadable(DWORD read) noexcept { return read == 0 ? QEM_E_INVALID_PARAMETER : read; }

// Digests that a file read always serves as it serves SHA-1, so a load fails only where it
// failed before.
bool IsSha2(LONG id) noexcept {
  return id == kQemIdSha224 || id == kQemIdSha256 || id == kQemIdSha384 || id == kQemIdSha512;
}

}  // namespace

CqemCmsFile::~CqemCmsFile() = default;

DWORD CqemCmsFile::DigestContent() {
  CqemFileDigestMemo* memo = CqemFileDigestMemo::Current();
  DWORD first = 0;
  for (DWORD i = 0; i < m_signedData.m_signerInfos.GetCount(); ++i) {
    const CqemSignerInfo* signer = m_signedData.m_signerInfos.GetSigner(i);
    if (!signer || signer->m_lDigestAlgorithmId <= 0) continue;
    const DWORD id = static_cast<DWORD>(signer->m_lDigestAlgorithmId);
    if (memo) memo->Expect(id);
    if (first == 0 && IsSha2(signer->m_lDigestAlgorithmId)) first = id;
  }
  // A SHA-2 signer's own digest: the SHA-1 would be one more hash over the document that
  // nothing reads unless asked for (its slot fills then).
  return m_signedData.m_content.Digest(first != 0 ? first : static_cast<DWORD>(kQemIdSha1));
}

void CqemCmsFile::Reset() {
  m_bChecked = 0;
  // A load starts from an empty document, so nothing of an earlier one mixes in.
  m_signedData.Clear();
}

DWORD CqemCmsFile::Load(const CqemString& documentPath, const CqemString& signaturePath) {
  Reset();
  CqemString signature(signaturePath);
  if (signature.IsEmpty()) {
    if (documentPath.IsEmpty() ||
        CqemFindSignatureFile(documentPath, signature, nullptr) != QEM_S_OK)
      return kFileNotFound;
  }
  const DWORD read = m_signedData.LoadPath(signature.GetText());
  if (!CqemSucceeded(read)) return NotLoadable(read);
  // This load is the detached one: an attached signature goes through LoadSignature.
  if (m_signedData.m_content.m_bKind != CqemCmsContent::kNone) return QEM_E_INVALID_PARAMETER;
  if (!documentPath.IsEmpty()) {
    // A content that cannot be opened answers why, not a document without content.
    {
      CqemFile content;
      const DWORD opened = content.Open(documentPath.GetText(), 0);
      if (!CqemSucceeded(opened)) return NotLoadable(opened);
    }
    if (m_signedData.SetContentSource(CqemCmsContent::kFile, documentPath) != 1) return QEM_E_EXCEPTION;
  }
  return DigestContent();
}

DWORD CqemCmsFile::LoadSignature(const CqemString& signaturePath) {
  Reset();
  const DWORD read = m_signedData.LoadPath(signaturePath.GetText());
  if (!CqemSucceeded(read)) return NotLoadable(read);
  return DigestContent();
}

DWORD CqemCmsFile::LoadFromMemory(const void* data, DWORD length) {
  Reset();
  const DWORD read = m_signedData.LoadMemory(data, length);
  if (!CqemSucceeded(read)) return NotLoadable(read);
  return DigestContent();
}

DWORD CqemCmsFile::LoadFromMemoryWithData(const void* data, DWORD length,
                                          const CqemString& detachedData) {
  Reset();
  const DWORD read = m_signedData.LoadMemory(data, length);
  if (!CqemSucceeded(read)) return NotLoadable(read);
  if (m_signedData.m_content.m_bKind != CqemCmsContent::kNone) return QEM_E_INVALID_PARAMETER;
  return m_signedData.SetContentSource(CqemCmsContent::kMemory, detachedData);
}

DWORD CqemCmsFile::ReadFromMemory(const void* data, DWORD length) {
  Reset();
  return NotLoadable(m_signedData.LoadMemory(data, length));
}

DWORD CqemCmsFile::SetDocument(const CqemString& documentPath) {
  m_bChecked = 0;
  if (m_signedData.SetContentSource(CqemCmsContent::kFile, documentPath) != 1) return 0;
  return DigestContent();
}

DWORD CqemCmsFile::SetData(const CqemString& data) {
  m_bChecked = 0;
  m_signedData.m_content.ClearDigests();
  m_signedData.m_content.m_data = data;
  m_signedData.m_content.m_bKind = CqemCmsContent::kMemory;
  return 1;
}
