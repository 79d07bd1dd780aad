// CqemEnvelopedData: a PKCS#7 / CMS EnvelopedData (RFC 5652 6.1): recipients and the
// encrypted content.
#pragma once

#include "core/base/byte_string.h"
#include "core/cms/encrypted_content_info.h"
#include "core/cms/recipient_info_list.h"
#include "core/der/der_integer.h"
#include "platform/os/types.h"

class CqemDerFile;

class CqemEnvelopedData final {
 public:
  CqemEnvelopedData() = default;
  CqemEnvelopedData(const CqemEnvelopedData&) = delete;
  CqemEnvelopedData& operator=(const CqemEnvelopedData&) = delete;
  ~CqemEnvelopedData() = default;

  // Reads the ContentInfo at the file's position: the envelopedData OID, [0], the version, an
  // optional originatorInfo passed over, the recipient records, the encrypted content and the
  // optional [1] unprotected attributes. 1; 0 when the structure does not match (what was read
  // until then stays).
  DWORD ReadDer(CqemDerFile& file);
  // ReadDer of the named file: the open failure, else ReadDer's result.
  DWORD LoadFile(const char* fileName);

  // Appends the whole ContentInfo; the encrypted content is tagged 0x80 when flags is 0 or 1,
  // else written as an OCTET STRING. 1, or 0xE100FFFA.
  DWORD EncodeDer(CqemString& out, DWORD flags) const;
  // Writes the same bytes, every length computed first. 0x21000001, or the status of the first
  // write that failed.
  DWORD WriteDer(HANDLE file, DWORD flags) const;

  CqemDerInteger m_version;
  CqemRecipientInfoList m_recipientInfos;
  CqemEncryptedContentInfo m_encryptedContentInfo;
  CqemString m_unprotectedAttributes;  // the content of [1], the attributes one after another
};
