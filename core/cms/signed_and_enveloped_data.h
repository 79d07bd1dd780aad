// CqemSignedAndEnvelopedData: the PKCS#7 v1.5 signedAndEnvelopedData (RFC 2315 11).
#pragma once

#include "core/base/byte_string.h"
#include "core/base/string_list.h"
#include "core/cert/cert_list.h"
#include "core/cms/encrypted_content_info.h"
#include "core/cms/recipient_info_list.h"
#include "core/cms/signer_info_list.h"
#include "core/der/der_integer.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;

class CqemSignedAndEnvelopedData final {
 public:
  CqemSignedAndEnvelopedData() = default;
  CqemSignedAndEnvelopedData(const CqemSignedAndEnvelopedData&) = delete;
  CqemSignedAndEnvelopedData& operator=(const CqemSignedAndEnvelopedData&) = delete;
  ~CqemSignedAndEnvelopedData() = default;

  // Reads the ContentInfo the cursor reads next: the OID ending in 04, [0], version, the
  // recipients (SET or SEQUENCE), the digestAlgorithms SET's content, the encrypted content,
  // the optional [0] certificates, an optional [1] passed over, the signers. The signer list's
  // result; 0 when the structure does not match.
  DWORD ReadDer(CqemA1Input& input, CqemA1Cursor& cursor);
  // ReadDer of the named file: the open failure, else ReadDer's result.
  DWORD LoadFile(const char* fileName);

  // Writes SEQUENCE { OID, [0] SEQUENCE { version, SET recipientInfos, SET digestAlgorithms,
  // encryptedContentInfo (without its content when detached is set), [0] certificates when
  // there are any, SET signerInfos } }, each signer's signature replaced by its encrypted
  // digest for the write (and given back afterwards). 1; 0xE100FFFC when the number of
  // encrypted digests is not the number of signers; 0xE100FFFF for a signer that cannot be
  // fetched; 0xE100FFFA; the status of the first write that failed.
  DWORD WriteDer(HANDLE file, BOOL detached, const CqemString* encryptedDigests, DWORD digestCount);

  CqemDerInteger m_version;
  CqemRecipientInfoList m_recipientInfos;
  CqemString m_digestAlgorithms;  // content of the digestAlgorithms SET
  CqemEncryptedContentInfo m_encryptedContentInfo;
  CqemCertList m_certificates;
  CqemStringList m_revocationLists;  // never filled
  CqemSignerInfoList m_signerInfos;
};
