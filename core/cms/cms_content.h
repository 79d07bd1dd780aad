// CqemCmsContent: the encapsulated content of a SignedData and the data it stands for.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;

class CqemCmsContent {
 public:
  // Where the data is (m_bKind).
  static constexpr BYTE kNone = 0;        // detached: nothing held yet
  static constexpr BYTE kMemory = 1;      // m_data holds the content bytes
  static constexpr BYTE kFile = 2;        // m_data names the file; m_lOffset, m_lLength the range
  static constexpr BYTE kDigestOnly = 3;  // only m_currentDigest is known

  // Attached contents above this many bytes stay in their file.
  static constexpr DWORD kMaxInMemory = 0xFFFFF;

  // Kind 0, content type id-data, no file, offset and length -1.
  CqemCmsContent();
  CqemCmsContent(const CqemCmsContent&) = delete;
  CqemCmsContent& operator=(const CqemCmsContent&) = delete;
  virtual ~CqemCmsContent();

  // Reads the EncapsulatedContentInfo SEQUENCE the cursor read last and moves the cursor
  // behind it (for an indefinite SEQUENCE: before its end-of-contents, which the caller reads).
  // Only the type: kind 0, detached. An OCTET STRING or SEQUENCE of up to kMaxInMemory bytes,
  // or any from an input without a file name, is read (kind 1); a longer one in a named file
  // stays there (kind 2, offset and length of its bytes). A constructed OCTET STRING (BER) has
  // its segments joined (kind 1). 0x21000001, or 0 for any other shape.
  DWORD Read(CqemA1Input& input, CqemA1Cursor& cursor);

  // The digest of the content by suite digest id (1211-1218, 1246) into its cache slot and
  // m_currentDigest: kind 0 digests empty data, kind 1 the bytes, kind 2 the file range, kind
  // 3 keeps the digest given (success). 0 for an unknown id; else the crypto provider's result.
  DWORD Digest(DWORD algorithmId);

  // out := DigestInfo header and the cached digest of the id (the RSA signature ids stand for
  // their digests), computing it first when the slot is empty. 0xE100FFF2 when that fails,
  // 0xE100FFFA when the slot stays empty, 0xE100FFFC for another id.
  DWORD GetDigestInfo(DWORD algorithmId, CqemString& out);

  // Takes a DigestInfo made elsewhere: kind 3 with its digest in m_currentDigest and its slot.
  // The header is matched in the order MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512,
  // RIPEMD-160 (each with NULL parameters); 0xE100FFFC for any other.
  DWORD SetDigestInfo(const CqemString& digestInfo);

  // Back to the state of a new content object.
  void Clear() noexcept;

  // Forgets every cached digest (the data changed).
  void ClearDigests() noexcept;

  // The cache slot of a digest id; null for another id.
  CqemString* DigestSlot(DWORD algorithmId) noexcept;

  // The DER size of the EncapsulatedContentInfo as it would be written (without the content
  // when detached is set). A file that cannot be opened counts as empty. 1.
  DWORD GetEncodedLength(ULONGLONG* length, BOOL detached) const;

  // Writes the content to a new file with the disposition given: kind 0 an empty file, kind 1
  // the bytes, kind 2 the file range copied. 0x21000001; the last-error status when a file
  // cannot be opened or written; 0 for kind 3.
  DWORD SaveContent(const char* fileName, DWORD disposition) const;

  BYTE m_bSequenceContent = 0;  // 1: the eContent is a SEQUENCE, else an OCTET STRING
  BYTE m_bKind = kNone;
  BYTE m_bDetached = 0;      // 1 after reading an encapContentInfo with only its type
  CqemString m_contentType;  // the eContentType OID element
  CqemString m_data;         // kind 1: the content; kind 2: the file name
  CqemString m_digestInfoPrefix;
  CqemString m_currentDigest;
  // RIPEMD-160, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, MD2, MD4, MD5.
  CqemString m_digests[9];
  HANDLE m_hFile = INVALID_HANDLE_VALUE;  // kind 2: a file already open, else invalid
  LONG m_lLength = -1;                    // kind 2: bytes of content, -1 up to the end of the file
  LONG m_lOffset = -1;                    // kind 2: where they start, -1 at the start of the file
};
