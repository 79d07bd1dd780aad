// CqemSignerInfo and CqemSignerInfoList: the DER encoding of signer records, in memory and to a file.
#include "core/cms/signer_info.h"

#include "core/base/result_codes.h"
#include "core/cms/internal/der_writer.h"
#include "core/cms/signer_info_list.h"

using qem::cms::ElementSize;

namespace {

// The content of the SignerInfo SEQUENCE.
ULONGLONG ContentSize(const CqemSignerInfo& signer) {
  // Must count the same elements that EncodeDer and WriteDer emit, because WriteDer puts this
  // number into the SEQUENCE header before it writes the content. The sid and the algorithms are
  // stored as whole elements and count as they are; the signature and attributes are stored
  // without a header, which ElementSize adds. A 256-byte signature counts 260 in DER: tag, three
  // length bytes, content.
  ULONGLONG n = signer.m_version.GetEncodedLength() + signer.m_sidDer.GetLength() +
                signer.m_digestAlgorithmDer.GetLength() +
                signer.m_signatureAlgorithmDer.GetLength() +
                ElementSize(signer.m_signature.GetLength());
  // An empty attribute set is left out altogether, under the same condition as in both writers.
  if (!signer.m_signedAttributes.IsEmpty()) n += ElementSize(signer.m_signedAttributes.GetLength());
  if (!signer.m_unsignedAttributes.IsEmpty())
    n += ElementSize(signer.m_unsignedAttributes.GetLength());
  return n;
}

// The version element (Encode stores the bytes it wrote, so a copy is encoded).
DWORD EncodeVersion(const CqemDerInteger& version, CqemString& out) {
  CqemDerInteger copy = version;
  return copy.Encode(out);
}

}  // namespace

ULONGLONG CqemSignerInfo::GetEncodedLength() const { return ElementSize(ContentSize(*this)); }

// The content is collected in body first, so out is touched by the last append alone and an
// earlier failure leaves it as it was. Each step runs only while r is 1, so the first failing
// status is returned.
DWORD CqemSignerInfo::EncodeDer(CqemString& out) const {
  using namespace qem::cms;
  CqemString version;
  if (EncodeVersion(m_version, version) != 1) return QEM_E_MEMORY;
  CqemString body;
  DWORD r = AppendBytes(body, version);
  if (r == 1) r = AppendBytes(body, m_sidDer);
  if (r == 1) r = AppendBytes(body, m_digestAlgorithmDer);
  // 0xA0 stands in place of the SET tag 0x31, which is why the attributes are held without their
  // header.
  if (r == 1 && !m_signedAttributes.IsEmpty()) r = AppendElement(body, 0xA0, m_signedAttributes);
  if (r == 1) r = AppendBytes(body, m_signatureAlgorithmDer);
  if (r == 1) r = AppendElement(body, 0x04, m_signature);
  if (r == 1 && !m_unsignedAttributes.IsEmpty())
    r = AppendElement(body, 0xA1, m_unsignedAttributes);
  if (r == 1) r = AppendElement(out, 0x30, body);
  return r;
}

// Writes straight to the file with lengths computed beforehand, in the element order of EncodeDer.
// The version is encoded before the first write, so a failure there leaves the file untouched;
// later failures show in the writer's result at the end.
DWORD CqemSignerInfo::WriteDer(HANDLE file) const {
  CqemString version;
  if (EncodeVersion(m_version, version) != 1) return QEM_E_MEMORY;
  qem::cms::HandleWriter writer(file);
  writer.Header(0x30, ContentSize(*this));
  writer.Write(version);
  writer.Write(m_sidDer);
  writer.Write(m_digestAlgorithmDer);
  if (!m_signedAttributes.IsEmpty()) {
    writer.Header(0xA0, m_signedAttributes.GetLength());
    writer.Write(m_signedAttributes);
  }
  writer.Write(m_signatureAlgorithmDer);
  writer.Header(0x04, m_signature.GetLength());
  writer.Write(m_signature);
  if (!m_unsignedAttributes.IsEmpty()) {
    writer.Header(0xA1, m_unsignedAttributes.GetLength());
    writer.Write(m_unsignedAttributes);
  }
  return writer.GetResult();
}

// A null slot counts as nothing here, whereas EncodeDer and WriteDer stop at it with
// QEM_E_EXCEPTION.
ULONGLONG CqemSignerInfoList::GetEncodedLength() const {
  ULONGLONG n = 0;
  for (DWORD i = 0; i < GetCount(); ++i)
    if (const CqemSignerInfo* signer = GetSigner(i)) n += signer->GetEncodedLength();
  return n;
}

// Appends the bare records without a SET header around them. After a failure out still holds the
// signers encoded before it.
DWORD CqemSignerInfoList::EncodeDer(CqemString& out) const {
  DWORD result = QEM_S_OK;
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemSignerInfo* signer = GetSigner(i);
    if (!signer) return QEM_E_EXCEPTION;
    result = signer->EncodeDer(out);
    if (result != 1) return result;
  }
  return result;
}

// Signers written before a failure remain in the file.
DWORD CqemSignerInfoList::WriteDer(HANDLE file) const {
  for (DWORD i = 0; i < GetCount(); ++i) {
    const CqemSignerInfo* signer = GetSigner(i);
    if (!signer) return QEM_E_EXCEPTION;
    const DWORD result = signer->WriteDer(file);
    if (result != 1) return result;
  }
  return QEM_S_OK;
}
