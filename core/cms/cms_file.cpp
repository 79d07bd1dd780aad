// CqemCmsFile: loading a signature document from files or memory.
#include "core/cms/cms_file.h"

#include "core/base/result_codes.h"
#include "core/cms/signature_file.h"

namespace {

constexpr DWORD kFileNotFound = 0xEFFF0002u;

}  // namespace

CqemCmsFile::~CqemCmsFile() = default;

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
  if (read >= QEM_E_WIN32_BASE) return read;
  if (!CqemSucceeded(read)) return 0;
  // This load is the detached one: an attached signature goes through LoadSignature.
  if (m_signedData.m_content.m_bKind != CqemCmsContent::kNone) return 0;
  if (!documentPath.IsEmpty() &&
      m_signedData.SetContentSource(CqemCmsContent::kFile, documentPath) != 1)
    return 0;
  return DigestContent();
}

DWORD CqemCmsFile::LoadSignature(const CqemString& signaturePath) {
  Reset();
  const DWORD read = m_signedData.LoadPath(signaturePath.GetText());
  if (!CqemSucceeded(read)) return read;
  return DigestContent();
}

DWORD CqemCmsFile::LoadFromMemory(const void* data, DWORD length) {
  Reset();
  const DWORD read = m_signedData.LoadMemory(data, length);
  if (!CqemSucceeded(read)) return read;
  return DigestContent();
}

DWORD CqemCmsFile::LoadFromMemoryWithData(const void* data, DWORD length,
                                          const CqemString& detachedData) {
  Reset();
  const DWORD read = m_signedData.LoadMemory(data, length);
  if (!CqemSucceeded(read)) return read;
  if (m_signedData.m_content.m_bKind != CqemCmsContent::kNone) return 0;
  return m_signedData.SetContentSource(CqemCmsContent::kMemory, detachedData);
}

DWORD CqemCmsFile::ReadFromMemory(const void* data, DWORD length) {
  Reset();
  return m_signedData.LoadMemory(data, length);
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
