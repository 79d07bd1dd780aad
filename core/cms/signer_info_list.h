// CqemSignerInfoList: the owning list of a SignedData's signer records and the checks over all
// (those that need chains, OCSP judgements or property rows: core/signer's free functions).
#pragma once

#include <memory>

#include "core/base/mem_buffer.h"
#include "core/der/time_value.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemCertList;
class CqemCmsContent;
class CqemSignerInfo;
class CqemStringTable;

// Signers stand in file order; the list deletes them from the last one down.
class CqemSignerInfoList final {
 public:
  CqemSignerInfoList();
  CqemSignerInfoList(const CqemSignerInfoList&) = delete;
  CqemSignerInfoList& operator=(const CqemSignerInfoList&) = delete;
  ~CqemSignerInfoList();

  DWORD GetCount() const noexcept { return m_signers.GetCount(); }
  void DeleteAll() noexcept;
  // The signer at index (still the list's), null past the end.
  CqemSignerInfo* GetSigner(DWORD index) const noexcept;
  // Takes the signer over: 0x21000001 (null too: its slot then answers null, which the checks
  // over all signers count as a failure). Throws std::bad_alloc (the signer is then deleted).
  DWORD Add(std::unique_ptr<CqemSignerInfo> signer);
  // Removes the signer at index, moving the later ones down: 1 with the signer handed to out
  // (deleted without out), or -1 for an index outside the list.
  LONG RemoveAt(LONG index, std::unique_ptr<CqemSignerInfo>* out = nullptr) noexcept;

  // Reads every SignerInfo of the signerInfos SET the cursor read last, in order, and moves the
  // cursor behind the SET. 0x21000001 when all read (also for none); 0 at the first one that
  // does not, which is dropped while the earlier ones stay.
  DWORD ReadFromStream(CqemA1Input& input, CqemA1Cursor& cursor);

  // Every signer's message digest against the content; true only when there is a signer and
  // every check passes. Each signer is recorded in the verification protocol as a
  // SignerInfoMessageDigest section with its number and VerificationResult.
  bool CheckMessageDigests(CqemCmsContent& content);
  // Every signer's signature with its certificate, looked up by issuer and serial number in
  // the list given (a certificate stored already is taken first); a signer without a
  // certificate fails. true only when there is a signer and every check passes. Each signer is
  // recorded as a SignerInfoSignature section; one without certificate without its result.
  bool VerifySignatures(CqemCmsContent& content, const CqemCertList& certificates);
  // Stores, for every signer without one, a decoded copy of its certificate from the list;
  // false when one is not there or does not decode.
  bool CollectSignerCertificates(const CqemCertList& certificates);
  // The status word while it is 0x21002FFF (not decided): the first signer whose digest or
  // signature algorithm is not found suitable (suitability other than 1) makes it 0xA1002006.
  // Returns the status word.
  DWORD GetAlgorithmStatus();
  // The dotted OID texts of the signer's digest algorithm and of its effective signature
  // algorithm (CqemResolveSignatureAlgorithm: rsaEncryption taken with the digest, RSASSA-PSS as
  // PKCS#1 with its hash), each only when that algorithm was found
  // suitable (otherwise emptied). 0x21000001; 0xE100FFFF for a bad index or a text that
  // cannot be formed.
  DWORD GetAlgorithmOids(DWORD index, CqemString& digestOidText,
                         CqemString& signatureOidText) const;

  // The signer's scheme: the signature AlgorithmIdentifier (with the PSS parameters) and the
  // pad kind. 0x21000001, 0xE100FFFF for a bad index.
  DWORD GetSignatureScheme(DWORD index, CqemString& parameters, LONG* padKind) const;

  // Every signer's encoding appended in list order: 0x21000001 for none, else the last
  // signer's result (the first failure ends it).
  DWORD EncodeDer(CqemString& out) const;
  // Every signer written in list order: 0x21000001, or the status of the first failure.
  DWORD WriteDer(HANDLE file) const;
  // The sum of the signers' encoded sizes.
  ULONGLONG GetEncodedLength() const;
  // Every signer's algorithm check; the largest of all suitability values compared unsigned,
  // so that -1 wins; 0 for no signer.
  LONG CheckAlgorithms(const CqemCertList& certificates);
  // ---- value lists for the callers

  // out emptied, one column, then one row per signer holding its sid element (the
  // issuerAndSerialNumber DER), in list order. 0x21000001; 0xE100FFFA without memory.
  DWORD GetSignerIdentifiers(CqemStringTable& out) const noexcept;
  // The signer's signingTime attribute (CqemSignerInfo::GetSigningTime); 0 for a bad index.
  DWORD GetSigningTime(DWORD index, CqemTime& out) const;

  CqemTime m_time;            // the verification time handed to every signer
  BYTE m_bCombinedLevel = 0;  // the highest trust level CheckSignerCertificates found
  DWORD m_dwCounter = 0;
  DWORD m_dwAlgorithmStatus = QEM_S_VERIFY_VALID;  // not yet decided

 private:
  CqemMemBuffer<std::unique_ptr<CqemSignerInfo>> m_signers;
};
