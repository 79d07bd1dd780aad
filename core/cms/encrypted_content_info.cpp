// CqemEncryptedContentInfo: reading and encoding the encrypted content with its algorithm.
#include "core/cms/encrypted_content_info.h"

#include "core/base/result_codes.h"
#include "core/cms/internal/der_file_walk.h"
#include "core/cms/internal/der_writer.h"
#include "core/cms/internal/stream_walk.h"
#include "core/der/a1_cursor.h"

using qem::cms::ElementEnd;
using qem::cms::ElementSize;
using qem::cms::ReadAt;

namespace {

// Reads an EncryptedContentInfo from a DER file or a stream into the same fields, and encodes it
// again from them. Both readers expect the enclosing SEQUENCE to be the element read last, and go
// through content type, algorithm, parameters and content in that order. m_bParameterForm and
// m_bContentPresent record which optional parts were found; the length calculation and EncodeDer
// both follow these two, so a change to one must be matched in the other.
bool ReadParameters(CqemDerFile& file, DWORD end, CqemEncryptedContentInfo& info) {
  const LONG tag = ReadAt(file, ElementEnd(file), end);
  // No parameters at all is valid: the form stays kNoParameters, as the caller set it.
  if (tag == -1) return true;
  if (tag == 0x05) {
    info.m_bParameterForm = CqemEncryptedContentInfo::kNullParameters;
    return true;
  }
  if (tag == 0x04) {
    info.m_bParameterForm = CqemEncryptedContentInfo::kIvParameters;
    return file.GetContent(info.m_iv) == QEM_S_OK;
  }
  if (tag != 0x30) return false;
  // Taken before the next ReadAt, because ElementEnd speaks of the element read last and would
  // then give the end of the INTEGER.
  const DWORD rc2End = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), rc2End) != 0x02 ||
      file.ReadSmallNumber(info.m_parameter) != QEM_S_OK)
    return false;
  if (ReadAt(file, ElementEnd(file), rc2End) != 0x04 || file.GetContent(info.m_iv) != QEM_S_OK)
    return false;
  info.m_bParameterForm = CqemEncryptedContentInfo::kRc2Parameters;
  return true;
}

// The OCTET STRING segments inside a constructed [0], joined.
bool JoinSegments(CqemDerFile& file, CqemString& out) {
  // End and start of the [0] are saved first, since each ReadAt below moves the file on to a
  // segment.
  const DWORD end = ElementEnd(file);
  DWORD position = file.GetContentStart();
  CqemString segment;
  for (;;) {
    const LONG tag = ReadAt(file, position, end);
    if (tag == -1) return true;
    // Segments must be primitive OCTET STRINGs; a nested constructed one (0x24) is refused.
    // Segments of 3 and 5 bytes give 8 joined bytes, and a [0] without segments gives empty
    // content.
    if (tag != 0x04 || file.GetContent(segment) != QEM_S_OK) return false;
    if (segment.GetLength() > 0 && out.AppendBytes(segment.GetData(), segment.GetLength()) != 1)
      return false;
    position = ElementEnd(file);
  }
}

}  // namespace

DWORD CqemEncryptedContentInfo::ReadFromDerFile(CqemDerFile& file) {
  const DWORD end = ElementEnd(file);
  // Clears what an earlier read left in the optional fields. m_parameter is not reset, so its
  // value counts only with kRc2Parameters.
  m_bParameterForm = kNoParameters;
  m_bContentPresent = 0;
  m_bContentInFile = 0;
  m_iv.Free();
  m_encryptedContent.Free();
  if (ReadAt(file, file.GetContentStart(), end) != 0x06 ||
      file.GetTlv(m_contentTypeDer) != QEM_S_OK)
    return 0;
  const DWORD algorithmAt = ElementEnd(file);
  if (ReadAt(file, algorithmAt, end) != 0x30) return 0;
  // Kept because the content is looked for behind the whole algorithm SEQUENCE, whichever
  // parameter form was read inside it.
  const DWORD algorithmEnd = ElementEnd(file);
  if (ReadAt(file, file.GetContentStart(), algorithmEnd) != 0x06 ||
      file.GetTlv(m_algorithmOid) != QEM_S_OK)
    return 0;
  if (!ReadParameters(file, algorithmEnd, *this)) return 0;
  const LONG tag = ReadAt(file, algorithmEnd, end);
  // A missing content element is a success with m_bContentPresent still 0, which keeps it apart
  // from content that is present but empty.
  if (tag == -1) return 1;
  if (tag == 0x80 || tag == 0x04) {
    if (file.GetContent(m_encryptedContent) != QEM_S_OK) return 0;
  } else if (tag == 0xA0) {
    if (!JoinSegments(file, m_encryptedContent)) return 0;
  } else {
    return 0;
  }
  m_bContentPresent = 1;
  return 1;
}

DWORD CqemEncryptedContentInfo::ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor) {
  using qem::cms::Inside;
  m_bParameterForm = kNoParameters;
  m_bContentPresent = 0;
  m_bContentInFile = 0;
  m_iv.Free();
  m_encryptedContent.Free();
  // The fields are walked with a cursor of their own; the caller's cursor is const and stays on
  // the SEQUENCE.
  CqemA1Cursor field = Inside(cursor);
  if (field.ReadNext(input) != 0x06 || field.GetTlv(input, m_contentTypeDer) != QEM_S_OK) return 0;
  if (field.ReadNext(input) != 0x30 || field.m_bIndefinite) return 0;
  CqemA1Cursor algorithm = Inside(field);
  if (algorithm.ReadNext(input) != 0x06 || algorithm.GetTlv(input, m_algorithmOid) != QEM_S_OK)
    return 0;
  const LONG parameters = algorithm.ReadNext(input);
  if (parameters == 0x05) {
    m_bParameterForm = kNullParameters;
  } else if (parameters == 0x04) {
    if (algorithm.GetContent(input, m_iv) != QEM_S_OK) return 0;
    m_bParameterForm = kIvParameters;
  } else if (parameters == 0x30) {
    CqemA1Cursor rc2 = Inside(algorithm);
    if (rc2.ReadNext(input) != 0x02 || m_parameter.ReadFromStream(input, rc2) != QEM_S_OK) return 0;
    if (rc2.ReadNext(input) != 0x04 || rc2.GetContent(input, m_iv) != QEM_S_OK) return 0;
    // Set only after version and iv were both read, so a half-read SEQUENCE never counts as RC2
    // parameters.
    m_bParameterForm = kRc2Parameters;
  } else if (parameters != -1) {
    return 0;
  }
  const LONG tag = field.ReadNext(input);
  // Tag 0 is the end-of-contents mark (00 00), which ends the fields only when the enclosing
  // SEQUENCE has an indefinite length; in a definite one it is refused below.
  if (tag == -1 || (tag == 0 && cursor.m_bIndefinite)) return 1;
  if (field.m_bIndefinite) return 0;
  if (tag == 0x80 || tag == 0x04) {
    if (field.GetContent(input, m_encryptedContent) != QEM_S_OK) return 0;
  } else if (tag == 0xA0) {
    CqemA1Cursor segment = Inside(field);
    CqemString part;
    for (LONG inner = segment.ReadNext(input); inner != -1; inner = segment.ReadNext(input)) {
      if (inner != 0x04 || segment.GetContent(input, part) != QEM_S_OK) return 0;
      if (part.GetLength() > 0 &&
          m_encryptedContent.AppendBytes(part.GetData(), part.GetLength()) != 1)
        return 0;
    }
  } else {
    return 0;
  }
  m_bContentPresent = 1;
  return 1;
}

ULONGLONG CqemEncryptedContentInfo::AlgorithmContentLength() const {
  ULONGLONG n = m_algorithmOid.GetLength();
  switch (m_bParameterForm) {
    case kNullParameters:
      // The NULL element is two bytes, 05 00.
      n += 2;
      break;
    case kIvParameters:
      n += ElementSize(m_iv.GetLength());
      break;
    case kRc2Parameters:
      // The inner sum is the content of the RC2 SEQUENCE: a 3-byte INTEGER and an 8-byte iv give 3
      // + 10 = 13, and 15 with the SEQUENCE header.
      n += ElementSize(m_parameter.GetEncodedLength() + ElementSize(m_iv.GetLength()));
      break;
    default:
      break;
  }
  return n;
}

// The flags do not matter here, as tags 0x80 and 0x04 are one byte each. With two 11-byte OIDs, a
// 16-byte iv and 32 content bytes, the algorithm takes 2 + 11 + 18 = 31, the body 11 + 31 + 34 =
// 76, the whole 78.
ULONGLONG CqemEncryptedContentInfo::GetEncodedLength(DWORD) const {
  ULONGLONG n = m_contentTypeDer.GetLength() + ElementSize(AlgorithmContentLength());
  if (m_bContentPresent) n += ElementSize(m_encryptedContent.GetLength());
  return ElementSize(n);
}

DWORD CqemEncryptedContentInfo::EncodeDer(CqemString& out, DWORD flags) const {
  using namespace qem::cms;
  CqemString algorithm;
  // Each later step runs only while r is 1, so the first failure is what the caller gets, and out
  // is not touched before the last step.
  DWORD r = AppendBytes(algorithm, m_algorithmOid);
  // The length is given explicitly because the second byte of the literal is zero.
  if (r == 1 && m_bParameterForm == kNullParameters) r = algorithm.AppendBytes("\x05\x00", 2);
  if (r == 1 && m_bParameterForm == kIvParameters) r = AppendElement(algorithm, 0x04, m_iv);
  if (r == 1 && m_bParameterForm == kRc2Parameters) {
    CqemString rc2;
    // Encoding works on a copy, so this const method leaves m_parameter alone.
    CqemDerInteger version = m_parameter;
    r = version.Encode(rc2);
    if (r == 1) r = AppendElement(rc2, 0x04, m_iv);
    if (r == 1) r = AppendElement(algorithm, 0x30, rc2);
  }
  CqemString body;
  if (r == 1) r = AppendBytes(body, m_contentTypeDer);
  if (r == 1) r = AppendElement(body, 0x30, algorithm);
  // Content is written as one primitive element, so content that was read in segments does not
  // come back byte for byte.
  if (r == 1 && m_bContentPresent)
    r = AppendElement(body, flags <= 1 ? 0x80 : 0x04, m_encryptedContent);
  if (r == 1) r = AppendElement(out, 0x30, body);
  return r;
}
