// CqemSignedData: a PKCS#7 / CMS SignedData with its signers, certificates and content.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/string_list.h"
#include "core/cert/cert_list.h"
#include "core/cms/cms_content.h"
#include "core/cms/signer_info_list.h"
#include "core/der/der_integer.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemFile;

class CqemSignedData {
 public:
  CqemSignedData();
  CqemSignedData(const CqemSignedData&) = delete;
  CqemSignedData& operator=(const CqemSignedData&) = delete;
  virtual ~CqemSignedData();

  // Back to the state of a new document.
  void Clear() noexcept;

  // Reads a ContentInfo of type signedData from the cursor's position: version, the
  // digestAlgorithms SET's content, the encapsulated content, the certificates of [0] (a [1]
  // of definite length is passed over unread, one of indefinite length refuses the document),
  // then the signers. The signer list's result (0x21000001 when every signer read); 0 when the
  // structure does not match. What was read before a failure stays.
  DWORD ReadDocument(CqemA1Input& input, CqemA1Cursor& cursor);

#ifndef QEM_CONNECTOR_BUILD
  // ReadDocument behind a look at the outer header: an indefinite length (BER) has the rest of
  // the stream read into memory, converted to DER and read from there; on success the cursor
  // then stands on the outer element's header, on failure it is unchanged. A definite length
  // is read from the stream itself.
  DWORD Read(CqemA1Input& input, CqemA1Cursor& cursor);
#endif

  // Reads the document from an open file, element by element.
  DWORD LoadFile(CqemFile& file);
  // The same from the file named; large contents stay in it (kind 2). 0xEFFF0002 and the like
  // when it cannot be opened.
  DWORD LoadPath(const char* fileName);
  // The same from memory (the bytes may go once this returns).
  DWORD LoadMemory(const void* data, DWORD length);

  // Sets the content's kind and data and resets offset and length; kind 2 takes the named
  // file's size as the length. 1, or 0 when that file cannot be opened.
  DWORD SetContentSource(BYTE kind, const CqemString& nameOrData);

  // The signer list's checks with this document's content and certificates.
  bool CheckMessageDigests() { return m_signerInfos.CheckMessageDigests(m_content); }
  bool VerifySignatures() { return m_signerInfos.VerifySignatures(m_content, m_certificates); }
  bool CollectSignerCertificates() {
    return m_signerInfos.CollectSignerCertificates(m_certificates);
  }
  DWORD GetAlgorithmStatus() { return m_signerInfos.GetAlgorithmStatus(); }
  LONG CheckAlgorithms() { return m_signerInfos.CheckAlgorithms(m_certificates); }
  DWORD GetSigningTime(DWORD index, CqemTime& out) const {
    return m_signerInfos.GetSigningTime(index, out);
  }
  DWORD GetSignerIdentifiers(CqemStringTable& out) const noexcept {
    return m_signerInfos.GetSignerIdentifiers(out);
  }
  DWORD GetAlgorithmOids(DWORD index, CqemString& digestOidText,
                         CqemString& signatureOidText) const {
    return m_signerInfos.GetAlgorithmOids(index, digestOidText, signatureOidText);
  }
  DWORD GetSignatureScheme(DWORD index, CqemString& parameters, LONG* padKind) const {
    return m_signerInfos.GetSignatureScheme(index, parameters, padKind);
  }

  // ---- writing (signed_data_write.cpp)
  // Appends the whole ContentInfo: SEQUENCE { signedData OID, [0] SEQUENCE { version, SET
  // digestAlgorithms, encapContentInfo, [0] certificates when there are any, SET signerInfos } }.
  // The encapContentInfo holds only the content type when detached is set or there is no
  // content; else the bytes in memory or the file range. No revocation-list set is written.
  // 1; 0xE100FFFC for an attached content known only by its digest or a range past the end of
  // its file; the open or read failure of the content file; 0xE100FFFA.
  DWORD EncodeDer(CqemString& out, BOOL detached) const;
  // The same bytes to an open file, every length computed first so a file range is copied in
  // blocks, never loaded. The connector build also writes the revocation lists as [1] after
  // the certificates. 1, or the failure as for EncodeDer, or the status of the first write
  // that failed (what was written until then stays in the file).
  DWORD WriteDer(HANDLE file, BOOL detached) const;

  CqemDerInteger m_version;
  CqemString m_digestAlgorithms;  // content of the digestAlgorithms SET, written back unchanged
  CqemCmsContent m_content;
  CqemCertList m_certificates;
  CqemStringList m_revocationLists;  // never filled by reading: the [1] set is not read
  CqemSignerInfoList m_signerInfos;
};
