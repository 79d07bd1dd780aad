// CqemEnvelopedData: reading from a DER file and writing the ContentInfo.
#include "core/cms/enveloped_data.h"

#include "core/base/result_codes.h"
#include "core/cms/internal/der_file_walk.h"
#include "core/cms/internal/der_writer.h"
#include "core/der/der_file.h"

using qem::cms::ElementEnd;
using qem::cms::ElementSize;
using qem::cms::ReadAt;

namespace {

// Reads a DER ContentInfo holding EnvelopedData into the members and writes them back, into a
// string or straight to a handle. Reading descends element by element, each step bounded by the
// end of the element around it. The two writers must give the same layout: one builds the content
// from the inside out, the other computes the sizes first and then emits headers from the outside
// in.
constexpr BYTE kEnvelopedDataOid[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                        0xF7, 0x0D, 0x01, 0x07, 0x03};

}  // namespace

DWORD CqemEnvelopedData::ReadDer(CqemDerFile& file) {
  const DWORD start = file.GetPosition();
  if (ReadAt(file, start, file.GetSize()) != 0x30) return 0;
  const DWORD outerEnd = ElementEnd(file);
  CqemString oid;
  if (ReadAt(file, file.GetContentStart(), outerEnd) != 0x06 || file.GetTlv(oid) != QEM_S_OK ||
      oid.GetLength() != sizeof kEnvelopedDataOid ||
      !oid.IsEqualBytes(kEnvelopedDataOid, sizeof kEnvelopedDataOid))
    return 0;
  if (ReadAt(file, ElementEnd(file), outerEnd) != 0xA0) return 0;
  const DWORD explicitEnd = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), explicitEnd) != 0x30) return 0;
  const DWORD end = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), end) != 0x02 ||
      file.ReadSmallNumber(m_version) != QEM_S_OK)
    return 0;
  LONG tag = ReadAt(file, ElementEnd(file), end);
  if (tag == 0xA0) tag = ReadAt(file, ElementEnd(file), end);  // originatorInfo, not needed
  if (tag != 0x31) return 0;
  // Saved before the list reader gets the file, so the next step starts behind the SET wherever
  // that reader leaves the current element.
  const DWORD recipientsEnd = ElementEnd(file);
  const DWORD recipients = m_recipientInfos.ReadFromDerFile(file);
  if (recipients != 1 && recipients != QEM_S_OK) return 0;
  if (ReadAt(file, recipientsEnd, end) != 0x30) return 0;
  const DWORD contentEnd = ElementEnd(file);
  if (m_encryptedContentInfo.ReadFromDerFile(file) != 1) return 0;
  // The field is optional, so attributes from an earlier read would otherwise survive a file that
  // has none.
  m_unprotectedAttributes.Free();
  tag = ReadAt(file, contentEnd, end);
  if (tag == 0xA1) {
    if (file.GetContent(m_unprotectedAttributes) != QEM_S_OK) return 0;
    tag = ReadAt(file, ElementEnd(file), end);
  }
  // Only -1, nothing left in the sequence, is a match; a further element or an overrun (-2) gives
  // 0.
  return tag == -1 ? 1 : 0;
}

DWORD CqemEnvelopedData::LoadFile(const char* fileName) {
  CqemDerFile file;
  const DWORD opened = file.Open(fileName);
  if (opened != QEM_S_OK) return opened;
  // Success here is 1, not the QEM_S_OK that the open returned.
  return ReadDer(file);
}

DWORD CqemEnvelopedData::EncodeDer(CqemString& out, DWORD flags) const {
  using namespace qem::cms;
  CqemString version;
  CqemDerInteger copy = m_version;
  if (copy.Encode(version) != 1) return QEM_E_MEMORY;
  CqemString recipients;
  // The list reports QEM_S_OK but the append helpers report 1, so its result is mapped before the
  // chain of checks on r.
  DWORD r = m_recipientInfos.EncodeDer(recipients) == QEM_S_OK ? 1 : QEM_E_MEMORY;
  CqemString body;
  if (r == 1) r = AppendBytes(body, version);
  if (r == 1) r = AppendElement(body, 0x31, recipients);
  if (r == 1) r = m_encryptedContentInfo.EncodeDer(body, flags);
  if (r == 1 && !m_unprotectedAttributes.IsEmpty())
    r = AppendElement(body, 0xA1, m_unprotectedAttributes);
  CqemString sequence;
  if (r == 1) r = AppendElement(sequence, 0x30, body);
  CqemString contentInfo;
  if (r == 1) r = contentInfo.SetBytes(kEnvelopedDataOid, sizeof kEnvelopedDataOid);
  if (r == 1) r = AppendElement(contentInfo, 0xA0, sequence);
  // out is touched only in this last step, so a failure further in adds nothing to it.
  if (r == 1) r = AppendElement(out, 0x30, contentInfo);
  return r;
}

DWORD CqemEnvelopedData::WriteDer(HANDLE file, DWORD flags) const {
  CqemString version;
  CqemDerInteger copy = m_version;
  if (copy.Encode(version) != 1) return QEM_E_MEMORY;
  const ULONGLONG recipients = m_recipientInfos.GetEncodedLength();
  ULONGLONG body = version.GetLength() + ElementSize(recipients) +
                   m_encryptedContentInfo.GetEncodedLength(flags);
  if (!m_unprotectedAttributes.IsEmpty()) body += ElementSize(m_unprotectedAttributes.GetLength());
  const ULONGLONG explicitContent = ElementSize(body);
  qem::cms::HandleWriter writer(file);
  // With a body of 100 bytes the inner SEQUENCE takes 102, the [0] around it 104, and this header
  // announces 11 + 104 = 115.
  writer.Header(0x30, sizeof kEnvelopedDataOid + ElementSize(explicitContent));
  writer.Write(kEnvelopedDataOid, sizeof kEnvelopedDataOid);
  writer.Header(0xA0, explicitContent);
  writer.Header(0x30, body);
  writer.Write(version);
  writer.Header(0x31, recipients);
  // The recipient list writes to the handle itself, past the writer's stored failure, so that
  // failure has to stop the method here.
  if (!writer.IsOk()) return writer.GetResult();
  const DWORD written = m_recipientInfos.WriteDer(file);
  if (written != QEM_S_OK) return written;
  CqemString content;
  // The headers already written count on this having exactly the length GetEncodedLength gave for
  // the same flags.
  const DWORD encoded = m_encryptedContentInfo.EncodeDer(content, flags);
  if (encoded != 1) return encoded;
  writer.Write(content);
  if (!m_unprotectedAttributes.IsEmpty()) {
    writer.Header(0xA1, m_unprotectedAttributes.GetLength());
    writer.Write(m_unprotectedAttributes);
  }
  return writer.IsOk() ? QEM_S_OK : writer.GetResult();
}
