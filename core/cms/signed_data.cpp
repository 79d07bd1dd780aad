// CqemSignedData: reading a SignedData from a stream, and its content sources.
#include "core/cms/signed_data.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/der/a1_input_string.h"
#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/internal/signer_tail.h"
#include "core/cms/internal/stream_walk.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_file_input.h"
#include "core/der/a1_input.h"
#ifndef QEM_CONNECTOR_BUILD
#include "core/cms/ber_to_der.h"
#include "core/base/der_cursor.h"
#include "platform/contract/verify_codes.h"
#endif

namespace {

// Fills a SignedData object from an open file, a path or memory, and sets where its content comes
// from. Each loader wraps its source in an input with a fresh cursor and hands both to Read, or
// straight to ReadDocument in the connector build. Read turns a document of indefinite outer
// length into DER first; ReadDocument then walks the nested headers and fills the members in
// stream order. No loader calls Clear, so resetting a used object is up to the caller.
constexpr BYTE kPkcs7Prefix[10] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};

}  // namespace

CqemSignedData::CqemSignedData() { m_version.m_dwValue = 1; }

CqemSignedData::~CqemSignedData() = default;

// The signer list's algorithm status is reset separately from emptying the list, and the version
// returns to the 1 that the constructor sets.
void CqemSignedData::Clear() noexcept {
  m_version.m_bytes.Free();
  m_version.m_dwValue = 1;
  m_digestAlgorithms.Free();
  m_content.Clear();
  m_certificates.DeleteAll();
  m_revocationLists.DeleteAll();
  m_signerInfos.DeleteAll();
  m_signerInfos.m_dwAlgorithmStatus = QEM_S_VERIFY_VALID;
}

DWORD CqemSignedData::ReadDocument(CqemA1Input& input, CqemA1Cursor& cursor) {
  using qem::cms::Inside;
  try {
    if (cursor.ReadNext(input) != 0x30) return 0;
    CqemA1Cursor outer = Inside(cursor);
    CqemString type;
    if (outer.ReadNext(input) != 0x06 || outer.GetTlv(input, type) != QEM_S_OK) return 0;
    // The length test comes first so that index 10 exists. The prefix includes the element's
    // length byte, 9, so a match is 2 + 9 = 11 bytes long and index 10 is its last byte.
    if (type.GetLength() <= 10 || type.StartsWithBytes(kPkcs7Prefix, sizeof kPkcs7Prefix) == 0 ||
        type.GetData()[10] != 0x02)
      return 0;
    if (outer.ReadNext(input) != 0xA0) return 0;
    CqemA1Cursor explicitTag = Inside(outer);
    if (explicitTag.ReadNext(input) != 0x30) return 0;
    CqemA1Cursor field = Inside(explicitTag);
    if (field.ReadNext(input) != 0x02 || m_version.ReadFromStream(input, field) == 0) return 0;
    if (field.ReadNext(input) != 0x31 || field.m_bIndefinite ||
        field.GetContent(input, m_digestAlgorithms) != QEM_S_OK)
      return 0;
    if (field.ReadNext(input) != 0x30 || m_content.Read(input, field) != QEM_S_OK) return 0;
    // Content of indefinite length is closed by an end-of-contents mark, which reads as tag 0. A
    // copy of the cursor reads it and only the position is taken over, so the next ReadNext on
    // field starts behind the mark.
    if (field.m_bIndefinite) {
      CqemA1Cursor marker(field);
      if (marker.ReadNext(input) != 0) return 0;
      field.m_dwPosition = marker.m_dwPosition;
    }
    return qem::cms::ReadCertificatesAndSigners(input, field, m_certificates, m_signerInfos);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

#ifndef QEM_CONNECTOR_BUILD
DWORD CqemSignedData::Read(CqemA1Input& input, CqemA1Cursor& cursor) {
  // Peeking through a copy leaves the caller's cursor in place for the plain ReadDocument below.
  CqemA1Cursor header(cursor);
  if (header.ReadNext(input) > 0 && header.m_bIndefinite) {
    const DWORD start = header.GetElementOffset();
    CqemString ber;
    const DWORD size = input.GetSize();
    if (input.Seek(static_cast<LONG>(start), 0) == QEM_S_OK && size > start) {
      DWORD read = 0;
      // A short read counts as failure. Like a failed seek, it falls through to parsing the stream
      // directly, whereas a failed conversion returns 0 without a second try.
      if (input.ReadIntoString(ber, size - start, &read) == QEM_S_OK && read == size - start) {
        CqemDerCursor position;
        CqemString der;
        if (CqemBerToDer(ber, position, der) == 0) return 0;
        // Freed before parsing so that the BER and DER forms are not both held in memory.
        ber.Free();
        CqemA1InputString converted(der.GetData(), der.GetLength());
        CqemA1Cursor fresh;
        const DWORD result = ReadDocument(converted, fresh);
        // Positions in the converted copy do not match the original stream, so the caller gets the
        // peeked header and not fresh.
        if (CqemSucceeded(result)) cursor = header;
        return result;
      }
    }
  }
  return ReadDocument(input, cursor);
}
#endif

DWORD CqemSignedData::LoadFile(CqemFile& file) {
  CqemA1FileInput input(file);
  CqemA1Cursor cursor;
#ifndef QEM_CONNECTOR_BUILD
  return Read(input, cursor);
#else
  return ReadDocument(input, cursor);
#endif
}

DWORD CqemSignedData::LoadPath(const char* fileName) {
  {
    // Opened only to return the status of a failed open, which the input's constructor cannot
    // return.
    CqemFile probe;
    const DWORD opened = probe.Open(fileName, 0);
    if (opened != QEM_S_OK) return opened;
  }
  CqemA1FileInput input(fileName);
  CqemA1Cursor cursor;
#ifndef QEM_CONNECTOR_BUILD
  return Read(input, cursor);
#else
  return ReadDocument(input, cursor);
#endif
}

DWORD CqemSignedData::LoadMemory(const void* data, DWORD length) {
  CqemA1InputString input(data, length);
  CqemA1Cursor cursor;
#ifndef QEM_CONNECTOR_BUILD
  return Read(input, cursor);
#else
  return ReadDocument(input, cursor);
#endif
}

DWORD CqemSignedData::SetContentSource(BYTE kind, const CqemString& nameOrData) {
  // Digests held for the former content would not match the new one.
  m_content.ClearDigests();
  m_content.m_bKind = kind;
  m_content.m_data = nameOrData;
  // Negative means unset: the writers then apply no length cap and start a file range at 0.
  m_content.m_lLength = -1;
  m_content.m_lOffset = -1;
  if (kind != CqemCmsContent::kFile) return 1;
  CqemFile file;
  DWORD size = 0;
  // On this failure the new kind and name are already stored, and the length stays -1.
  if (file.Open(nameOrData.GetText(), 0) != QEM_S_OK || file.GetSize(&size) != QEM_S_OK) return 0;
  // A file of 5000 bytes gives length 5000 with offset -1, so a writer copies bytes 0 to 4999.
  m_content.m_lLength = static_cast<LONG>(size);
  return 1;
}
