// CqemEncryptedContentInfo: the encrypted content of an enveloped document (RFC 5652 6.1).
#pragma once

#include "core/base/byte_string.h"
#include "core/der/der_integer.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemDerFile;

class CqemEncryptedContentInfo final {
 public:
  // How the algorithm's parameters were (or are to be) written.
  static constexpr BYTE kNoParameters = 0;
  static constexpr BYTE kNullParameters = 1;
  static constexpr BYTE kIvParameters = 2;   // OCTET STRING iv (AES, DES)
  static constexpr BYTE kRc2Parameters = 3;  // SEQUENCE { INTEGER version, OCTET STRING iv }

  CqemEncryptedContentInfo() = default;
  CqemEncryptedContentInfo(const CqemEncryptedContentInfo&) = delete;
  CqemEncryptedContentInfo& operator=(const CqemEncryptedContentInfo&) = delete;
  ~CqemEncryptedContentInfo() = default;

  // Reads the SEQUENCE the file read last: the content type, the algorithm with its parameters
  // (RC2 SEQUENCE, iv OCTET STRING, NULL or none), and the encrypted content as primitive [0],
  // OCTET STRING, or constructed [0] whose OCTET STRING segments are joined. 1, or 0 for a
  // field of another kind.
  DWORD ReadFromDerFile(CqemDerFile& file);
  // The same from a stream, for the SEQUENCE the cursor read last (definite lengths inside).
  DWORD ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor);

  // The SEQUENCE as written: the content with tag 0x80 when flags is 0 or 1, else as an
  // OCTET STRING; no content element when m_bContentPresent is clear.
  ULONGLONG GetEncodedLength(DWORD flags) const;
  // Appends it: 1, or 0xE100FFFA.
  DWORD EncodeDer(CqemString& out, DWORD flags) const;

  CqemString m_contentTypeDer;  // the OID element
  CqemString m_algorithmOid;    // the OID element of contentEncryptionAlgorithm
  CqemDerInteger m_parameter;   // the RC2 version
  BYTE m_bParameterForm = kNoParameters;
  CqemString m_iv;
  CqemString m_encryptedContent;
  BYTE m_bContentPresent = 0;
  BYTE m_bContentInFile = 0;

 private:
  ULONGLONG AlgorithmContentLength() const;
};
