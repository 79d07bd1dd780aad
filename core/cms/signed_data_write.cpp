// CqemSignedData: the DER encoding of the whole ContentInfo, in memory and streamed to a file
// with every length computed first, so a large content is copied from its file, never loaded.
#include "core/cms/signed_data.h"

#include <vector>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/internal/der_writer.h"
#include "platform/os/file.h"

using qem::cms::ElementSize;
using qem::cms::HandleWriter;

namespace {

constexpr BYTE kSignedDataOid[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                     0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr DWORD kCopyBlock = 64 * 1024;

// The bytes of a kind-2 content: the file range, opened before any length is computed so a
// file that cannot be read fails the write instead of becoming an empty content.
class ContentRange final {
 public:
  explicit ContentRange(const CqemCmsContent& content) : m_content(content) {}

  // Opens the file (or takes the handle held) and fixes the byte count: the size minus the
  // offset, capped at the length. 0x21000001; the open failure; 0xE100FFFC for an offset past
  // the end of the file.
  DWORD Open() {
    ULONGLONG size = 0;
    if (m_content.m_hFile != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER s{};
      if (!GetFileSizeEx(m_content.m_hFile, &s)) return CqemLastErrorStatus();
      size = static_cast<ULONGLONG>(s.QuadPart);
    } else {
      const DWORD opened = m_file.Open(m_content.m_data.GetText(), 0);
      if (opened != QEM_S_OK) return opened;
      DWORD s = 0;
      const DWORD sized = m_file.GetSize(&s);
      if (sized != QEM_S_OK) return sized;
      size = s;
    }
    m_start = m_content.m_lOffset > 0 ? ULONGLONG(m_content.m_lOffset) : 0;
    if (m_start > size) return QEM_E_INVALID_PARAMETER;
    m_count = size - m_start;
    if (m_content.m_lLength >= 0 && m_count > ULONGLONG(m_content.m_lLength))
      m_count = ULONGLONG(m_content.m_lLength);
    return QEM_S_OK;
  }

  ULONGLONG GetCount() const noexcept { return m_count; }

  // Hands the range to sink block by block: 0x21000001; a read failure; 0xE100FFFF when the
  // file ends early (it changed since Open); the sink's failure.
  template <class Sink>
  DWORD Copy(Sink&& sink) {
    DWORD result = SeekToStart();
    if (result != QEM_S_OK) return result;
    std::vector<BYTE> block(kCopyBlock);
    ULONGLONG left = m_count;
    while (left > 0) {
      const DWORD want = left < kCopyBlock ? static_cast<DWORD>(left) : kCopyBlock;
      DWORD got = 0;
      result = ReadBlock(block.data(), want, &got);
      if (result != QEM_S_OK) return result;
      if (got == 0) return QEM_E_EXCEPTION;
      result = sink(block.data(), got);
      if (result != QEM_S_OK) return result;
      left -= got;
    }
    return QEM_S_OK;
  }

 private:
  DWORD SeekToStart() {
    if (m_content.m_hFile != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER distance{};
      distance.QuadPart = static_cast<LONGLONG>(m_start);
      return SetFilePointerEx(m_content.m_hFile, distance, nullptr, FILE_BEGIN)
                 ? QEM_S_OK
                 : CqemLastErrorStatus();
    }
    return m_file.Seek(static_cast<LONG>(m_start), 0, nullptr);
  }
  DWORD ReadBlock(BYTE* buffer, DWORD want, DWORD* got) {
    if (m_content.m_hFile != INVALID_HANDLE_VALUE)
      return ReadFile(m_content.m_hFile, buffer, want, got, nullptr) ? QEM_S_OK
                                                                     : CqemLastErrorStatus();
    return m_file.Read(buffer, want, got);
  }

  const CqemCmsContent& m_content;
  CqemFile m_file;
  ULONGLONG m_start = 0;
  ULONGLONG m_count = 0;
};

// What the encapContentInfo holds: only the type (detached, kind 0), or the type and count
// content bytes.
struct EncapLayout {
  bool withContent = false;
  BYTE innerTag = 0x04;  // OCTET STRING, or SEQUENCE for a structured content
  ULONGLONG count = 0;

  ULONGLONG ContentSize(const CqemCmsContent& content) const {
    ULONGLONG n = content.m_contentType.GetLength();
    if (withContent) n += ElementSize(ElementSize(count));
    return n;
  }
};

// Decides the layout and opens a file range. 0x21000001; 0xE100FFFC for an attached content
// known only by its digest; the range's failure.
DWORD PlanContent(const CqemCmsContent& content, BOOL detached, ContentRange& range,
                  EncapLayout& layout) {
  layout.innerTag = content.m_bSequenceContent ? 0x30 : 0x04;
  if (detached || content.m_bKind == CqemCmsContent::kNone) return QEM_S_OK;
  if (content.m_bKind == CqemCmsContent::kMemory) {
    layout.withContent = true;
    layout.count = content.m_data.GetLength();
    return QEM_S_OK;
  }
  if (content.m_bKind != CqemCmsContent::kFile) return QEM_E_INVALID_PARAMETER;
  const DWORD opened = range.Open();
  if (opened != QEM_S_OK) return opened;
  layout.withContent = true;
  layout.count = range.GetCount();
  return QEM_S_OK;
}

#ifdef QEM_CONNECTOR_BUILD
// The connector's file writer also writes the revocation lists as [1].
ULONGLONG RevocationListsSize(const CqemStringList& lists) {
  ULONGLONG n = 0;
  for (DWORD i = 0; i < lists.GetCount(); ++i) {
    CqemString* list = nullptr;
    if (lists.GetAt(i, &list) == QEM_S_OK && list) n += list->GetLength();
  }
  return n;
}
#endif

ULONGLONG CertificatesSize(const CqemCertList& certificates) {
  ULONGLONG n = 0;
  for (DWORD i = 0; i < certificates.GetCount(); ++i) n += certificates.GetAt(i)->m_der.GetLength();
  return n;
}

}  // namespace

DWORD CqemSignedData::EncodeDer(CqemString& out, BOOL detached) const {
  using namespace qem::cms;
  ContentRange range(m_content);
  EncapLayout layout;
  DWORD r = PlanContent(m_content, detached, range, layout);
  if (r != QEM_S_OK) return r;

  CqemString encap;
  CqemString encapBody;
  r = AppendBytes(encapBody, m_content.m_contentType);
  if (r == 1 && layout.withContent) {
    r = AppendHeader(encapBody, 0xA0, ElementSize(layout.count));
    if (r == 1) r = AppendHeader(encapBody, layout.innerTag, layout.count);
    if (r == 1 && m_content.m_bKind == CqemCmsContent::kMemory)
      r = AppendBytes(encapBody, m_content.m_data);
    if (r == 1 && m_content.m_bKind == CqemCmsContent::kFile) {
      r = range.Copy([&](const BYTE* data, DWORD n) {
        return encapBody.AppendBytes(data, n) == 1 ? QEM_S_OK : QEM_E_MEMORY;
      });
      if (r == QEM_S_OK) r = 1;
    }
  }
  if (r == 1) r = AppendElement(encap, 0x30, encapBody);
  if (r != 1) return r;

  CqemString version;
  CqemDerInteger versionCopy = m_version;
  if (versionCopy.Encode(version) != 1) return QEM_E_MEMORY;
  CqemString body;
  r = AppendBytes(body, version);
  if (r == 1) r = AppendElement(body, 0x31, m_digestAlgorithms);
  if (r == 1) r = AppendBytes(body, encap);
  if (r == 1 && m_certificates.GetCount() > 0) {
    CqemString certificates;
    for (DWORD i = 0; r == 1 && i < m_certificates.GetCount(); ++i)
      r = AppendBytes(certificates, m_certificates.GetAt(i)->m_der);
    if (r == 1) r = AppendElement(body, 0xA0, certificates);
  }
  if (r == 1) {
    CqemString signers;
    const DWORD encoded = m_signerInfos.EncodeDer(signers);
    r = encoded == 1 || encoded == QEM_S_OK ? AppendElement(body, 0x31, signers) : encoded;
  }
  CqemString signedData;
  if (r == 1) r = AppendElement(signedData, 0x30, body);
  CqemString contentInfo;
  if (r == 1) r = contentInfo.SetBytes(kSignedDataOid, sizeof kSignedDataOid);
  if (r == 1) r = AppendElement(contentInfo, 0xA0, signedData);
  if (r == 1) r = AppendElement(out, 0x30, contentInfo);
  return r;
}

DWORD CqemSignedData::WriteDer(HANDLE file, BOOL detached) const {
  ContentRange range(m_content);
  EncapLayout layout;
  const DWORD planned = PlanContent(m_content, detached, range, layout);
  if (planned != QEM_S_OK) return planned;

  CqemString version;
  CqemDerInteger versionCopy = m_version;
  if (versionCopy.Encode(version) != 1) return QEM_E_MEMORY;

  const ULONGLONG encapContent = layout.ContentSize(m_content);
  const ULONGLONG certificates = CertificatesSize(m_certificates);
  const ULONGLONG signers = m_signerInfos.GetEncodedLength();
  ULONGLONG body = version.GetLength() + ElementSize(m_digestAlgorithms.GetLength()) +
                   ElementSize(encapContent) + ElementSize(signers);
  if (m_certificates.GetCount() > 0) body += ElementSize(certificates);
#ifdef QEM_CONNECTOR_BUILD
  const ULONGLONG revocationLists = RevocationListsSize(m_revocationLists);
  if (m_revocationLists.GetCount() > 0) body += ElementSize(revocationLists);
#endif
  const ULONGLONG explicitContent = ElementSize(body);
  const ULONGLONG contentInfo = sizeof kSignedDataOid + ElementSize(explicitContent);

  HandleWriter writer(file);
  writer.Header(0x30, contentInfo);
  writer.Write(kSignedDataOid, sizeof kSignedDataOid);
  writer.Header(0xA0, explicitContent);
  writer.Header(0x30, body);
  writer.Write(version);
  writer.Header(0x31, m_digestAlgorithms.GetLength());
  writer.Write(m_digestAlgorithms);
  writer.Header(0x30, encapContent);
  writer.Write(m_content.m_contentType);
  if (layout.withContent) {
    writer.Header(0xA0, ElementSize(layout.count));
    writer.Header(layout.innerTag, layout.count);
    if (m_content.m_bKind == CqemCmsContent::kMemory) {
      writer.Write(m_content.m_data);
    } else if (writer.IsOk()) {
      const DWORD copied = range.Copy([&](const BYTE* data, DWORD n) {
        return writer.Write(data, n) ? QEM_S_OK : writer.GetResult();
      });
      if (copied != QEM_S_OK) writer.Fail(copied);
    }
  }
  if (m_certificates.GetCount() > 0) {
    writer.Header(0xA0, certificates);
    for (DWORD i = 0; i < m_certificates.GetCount(); ++i)
      writer.Write(m_certificates.GetAt(i)->m_der);
  }
#ifdef QEM_CONNECTOR_BUILD
  if (m_revocationLists.GetCount() > 0) {
    writer.Header(0xA1, revocationLists);
    for (DWORD i = 0; i < m_revocationLists.GetCount(); ++i) {
      CqemString* list = nullptr;
      if (m_revocationLists.GetAt(i, &list) == QEM_S_OK && list) writer.Write(*list);
    }
  }
#endif
  writer.Header(0x31, signers);
  if (!writer.IsOk()) return writer.GetResult();
  const DWORD written = m_signerInfos.WriteDer(file);
  return written == QEM_S_OK ? 1 : written;
}
