// CqemSigner: the kernel's CMS object bound to one job. It loads or takes the content, adds
// signers made with a card key (Sign) and is encoded or saved afterwards; the verification half
// lives in its own files.
//
// The card is reached through CqemSignerCard: the kernel's own finds the key of a container
// text in the card list and signs with CqemCardPin::DoSignFile; tests hand in another.
#pragma once

#include <functional>
#include <memory>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "core/cms/cms_file.h"
#include "kernel/jobs/sign_choice.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemSEM;
class CqemSignerChain;
class CqemSignerInfo;
class CqemTimeStampToken;
class CqemWrapIqemJob;

class CqemSignerCard {
 public:
  virtual ~CqemSignerCard() = default;
  // The key of a container text ("reader;container;certificate id"): 0x21000001; 0xE100FFF9
  // when the card, the key or its certificate is missing; the card list's failure otherwise.
  virtual DWORD FindKey(const CqemString& container, CqemSignerKey& out) = 0;
  // The card signature of a DigestInfo (signature emptied first): the signing path's result.
  virtual DWORD Sign(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& digestInfo,
                     CqemString& signature) = 0;
};

// Everything after the second ';' of a container text (the certificate id): 0x21000001, or
// 0xE100FFFC when that part is empty; 0xE100FFFF on an exception.
DWORD CqemContainerCertId(const CqemString& container, CqemString& out);

// The kernel's way to the card: the card list and CqemCardPin::DoSignFile.
CqemSignerCard& CqemKernelSignerCard();

// The installed chooser's answer for the job (container emptied first); 0xE100FFFC when none
// is installed. The certificate dialog's chooser answers 0xE100FFFF when it ends with OK but
// not exactly one certificate.
DWORD CqemChooseSignerContainer(CqemWrapIqemJob* job, CqemString& container);

// The data items of one certificate with base b (0x80002070 + b and its neighbours): 0x21000001;
// nothing is written for a null certificate or one without an image.
DWORD CqemWriteCertificateData(CqemWrapIqemJob& job, CqemCertificate* certificate, DWORD base);

// The signature time stamp of signature n, when it has one: its check's flag word
// (0x800022D0 + n) and, only when it proved its time, that time (0x800022E0 + n).
void CqemWriteTimeStampData(CqemWrapIqemJob& job, const CqemTimeStampToken* token, DWORD n);
// The signature's text with its time-stamp lines (what each stamp proves, or why it proves
// nothing) under a heading, one tab-indented line each; nothing without lines.
void CqemAppendTimeStampLines(CqemString& text, const CqemString& validityLines);

// Reads a numbered option: true with the value when it is set.
using CqemOptionReader = std::function<bool(DWORD id, DWORD& value)>;

class CqemSigner : public CqemCmsFile {
 public:
  explicit CqemSigner(CqemSEM& kernel);
  ~CqemSigner() override;

  // ---- signing (signer_sign.cpp, signer_tsp.cpp)

  // Copies the container text: 1.
  DWORD SetContainer(const CqemString& container);
  // Loads the document of a file. kind 0 asks the document component (a given signature file
  // adds 0x40000000). Bit 0x40000000: the signature lies in signatureFile and the file holds the
  // content; low 16 bits 114: the file holds a signature with its content, which gains a
  // signer; anything else: the file's bytes are the content of a new SignedData. The loader's
  // result.
  DWORD Prepare(const CqemString& file, LONG kind, const CqemString* signatureFile);
  // ContentInfo { signedData, [0] SignedData } into out; the content is left out for a mode
  // whose two top bits are 10. 1, or the encoder's failure.
  DWORD EncodeSignedData(CqemString& out, DWORD mode);
  // Adds one signer with the key the road has found (CqemSignerCard::FindKey), its format word
  // and its shown document (CqemSignChoice): 0x21000001; 0xE100FFF9 a key without a certificate; 0xE100FFFC no usable
  // certificate, a certificate that does not parse, a job attribute that is not whole or of a
  // type the engine writes, a refused shown-data digest, a content digest that fails;
  // 0xE100F003 the shown data is not the file (kernel stopped, alert sent); the card's failure;
  // 0xE100F00F the card's signature does not verify (kernel stopped, alert sent); 0xE1002004
  // the OCSP answer says revoked; 0xE100FFF4 the user aborted the time stamp or OCSP answer;
  // an exception leaves (std::bad_alloc out of memory): the job's frame answers it;
  // CheckEarlierSigners' refusal before anything else. After a failure the SignedData keeps
  // only its earlier signers.
  DWORD Sign(CqemSignChoice& choice);
  // Every signer already in the SignedData against the content's digest in its own algorithm,
  // so that a signature over other content never gains a signer: 0x21000001 (also without
  // signers; a signer without signed attributes or with a digest algorithm outside the
  // catalogue has nothing to compare); kQemStatusOtherContent for a messageDigest that differs
  // or is missing; the digest's failure when the content cannot be read.
  DWORD CheckEarlierSigners();
  // The signed attributes of the new signer into signer->m_signedAttributes (DER SET OF
  // order) and m_signedAttributesImage (the SET itself, what is signed). 0x21000001;
  // 0xE100FFFC for a refused job attribute or a digest of the content that fails.
  DWORD BuildSignedAttributes(CqemSignerInfo& signer, DWORD digestId, DWORD format);
  // The digest a signature with a key of this default digest (0 none) takes of its content:
  // the options' choice when set, else the key's; SHA-256 outside the catalogue, SHA-1 for a
  // SHA-1 signature.
  DWORD ContentDigestFor(DWORD keyDefault) const;
  // Time stamp over the new signature (AddTimeStamp) and the OCSP answer of the signer
  // certificate (AddRevocationValues), as unsigned attributes of signer: 0x21000001, or
  // 0xE100FFF4 when the user aborted; AddRevocationValues also 0xE1002004 for "revoked".
  DWORD AddTimeStamp(CqemSignerInfo& signer, CqemCertList* trustAnchors, DWORD format);
  DWORD AddRevocationValues(CqemSignerInfo& signer, const CqemCertificate& certificate, DWORD format);

  // ---- verification (signer_verify.cpp)

  // Verifies every signer of the loaded SignedData and condenses the outcome into the overall
  // status (also kept in m_dwOverallStatus): 0x21002FFF valid ... 0xE1002004 certificate check
  // failed; never 0, a status nothing decided reads as 0xE1002000. flags: the job's
  // QEMJOB_NP_FLAGS. Writes "SignedData" and "VerificationResult" into an open protocol.
  DWORD Verify(LONG flags);
  // For a document that could not be loaded, in place of Verify: no signer is kept and the
  // overall status reads as not valid (0xE1002000). The load's failure code (0xE100FFFC for
  // one that is none).
  DWORD NotLoaded(DWORD loaded);
  // The document's and the first 16 signers' result items into the job: 0x21000001. With no
  // signer only the count, the document text and the overall status.
  DWORD WriteResults(CqemWrapIqemJob& job);
  // The verification text after Verify: n 0 the document's overview, n > 0 the details of
  // signer n - 1. 0x21000001 with a text; 0 when none can be built.
  DWORD BuildReportText(DWORD n, CqemString& out);

  DWORD m_dwSignerCount = 0;
  DWORD m_dwOverallStatus = 0;
  DWORD m_dwCertificateSummary = 0;  // 1 all certificate checks passed, 0xC0000000 after a failed digest or signature
  DWORD m_dwListSummary = 0;         // the algorithm pass's largest suitability value

  CqemString m_signedAttributesImage;  // the SET (0x31) of the last signer's signed attributes
  CqemString m_signatureValue;         // the last card signature
  CqemString m_signerCertificate;      // DER of the last signer certificate
  CqemWrapIqemJob* m_pJob = nullptr;   // null: no job data, dialogs on the kernel's window
  CqemString m_strContainer;
  LONG m_lFileKind = -1;
  CqemSignerCard* m_pCard;       // the kernel's unless a test gives another
  CqemOptionReader m_readOption;  // the options client unless a test gives another
  CqemCertList* m_pTrustAnchors = nullptr;  // given: used instead of the installation's anchors

 private:
  // What the steps of one signature hand on to each other.
  struct NewSignature {
    CqemCertificate certificate;
    CqemString keyParameters;  // an EC key's parameters, empty for NULL or none
    DWORD keyAlgorithm = 0;
    DWORD digestId = 0;
    DWORD signatureAlgorithm = 0;
    LONG schemeValue = 0;      // 1 "PKCS#1v1.5", 2 "ISO 9796-2 DINSIG", else 0
    CqemString pssAlgorithm;   // the PSS AlgorithmIdentifier, once the self-check chose PSS
    bool compatibility = false;
  };

  DWORD SignWith(CqemSignChoice& choice);
  DWORD SigningDigestFor(DWORD keyDefault) const;
  void ExpectShownDigest(const CqemSignChoice& choice) const;
  // The shown document against its file: 0x21000001 (also without one); 0xE100FFFC a digest
  // too weak to vouch; 0xE100F003 another file (kernel stopped, alert sent).
  DWORD CheckShownDocument(const CqemSignChoice& choice);
  // The card's signature of the signed attributes' DigestInfo: the card's answer.
  DWORD CardSignature(CqemSignerKey& key, const NewSignature& work, CqemString& signature);
  // The signature verified with the certificate (which settles PSS and the EC form):
  // 0x21000001, else 0xE100F00F with the kernel stopped and the alert sent.
  DWORD SelfCheck(const CqemSignerKey& key, const CqemString& signature, NewSignature& work);
  // The SignerInfo's signatureAlgorithm; empty for an algorithm without one.
  static CqemString SignatureAlgorithmDer(const NewSignature& work);
  // The signer, its chain's certificates and its digest algorithm into the SignedData.
  DWORD AddSigner(std::unique_ptr<CqemSignerInfo> signer, const CqemSignerChain& chain);

  CqemSEM& m_kernel;
};
