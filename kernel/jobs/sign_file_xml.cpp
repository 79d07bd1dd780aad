// Signing a file as an XML signature: the XML-signature component builds the document, the kernel
// signs its SignedInfo on the card, checks the card's answer, adds the time stamp and the OCSP
// answer it fetched and writes the document.
#include "core/config/module_job_ids.h"
#include "kernel/jobs/item_quotes.h"
#include "kernel/jobs/workflow_job.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_client.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/digest_info.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/front_answers.h"
#include "kernel/jobs/sign_file_steps.h"
#include "kernel/jobs/sign_file_xml.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/signer_chain.h"
#include "kernel/jobs/verify_job.h"
#include "kernel/jobs/xml_signer_description.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/file.h"

namespace {

constexpr LONG kSignJob = 0x5002;
constexpr LONG kBase64 = 1;  // GetData: the answer is base64 text

constexpr DWORD kUnreadable = 0xE1003020u;  // the list of data to be signed cannot be read
// Bit 0 of the format. In this code it only picks the suffix of a derived output name; the
// component receives the whole format value.
constexpr DWORD kDetachedForm = 0x1u;
// Bit 31 of the DoJob flags: when it is set, the signConfirm step is skipped. The cast is needed
// because 0x80000000 is above the largest positive LONG.
constexpr LONG kNoConfirmation = static_cast<LONG>(0x80000000u);

constexpr UINT kStyleExclamation = 0x30;

// Both are borrowed pointers that are not deleted here, so whatever is handed in must outlive the
// signing calls that use it.
CqemSignerCard* g_card = nullptr;
CqemCertList* g_anchors = nullptr;

// The digest that goes to the card for a signature algorithm.
DWORD DigestOfAlgorithm(DWORD algorithm) noexcept {
  // DER and plain r\|\|s variants share a digest, because the form of the signature does not
  // change what is hashed: kQemIdEcdsaSha384 and kQemIdEcdsaPlainSha384 both give kQemIdSha384. An
  // algorithm not listed falls to SHA-1, so a new one needs its own case here.
  switch (algorithm) {
    case kQemIdRsaRipemd160:
    case kQemIdEcdsaPlainRipemd160:
      return kQemIdRipemd160;
    case kQemIdSha256WithRsa:
    case kQemIdEcdsaSha256:
    case kQemIdEcdsaPlainSha256:
      return kQemIdSha256;
    case kQemIdSha384WithRsa:
    case kQemIdEcdsaSha384:
    case kQemIdEcdsaPlainSha384:
      return kQemIdSha384;
    case kQemIdSha512WithRsa:
    case kQemIdEcdsaSha512:
    case kQemIdEcdsaPlainSha512:
      return kQemIdSha512;
    case kQemIdEcdsaSha224:
    case kQemIdEcdsaPlainSha224:
    case kQemIdSha224WithRsa:
      return kQemIdSha224;
    default:
      return kQemIdSha1;
  }
}

// The X9.62 id of an ECDSA algorithm as its r||s twin, for a card answering in that form.
DWORD PlainEcdsa(DWORD algorithm) noexcept {
  // Ids without a twin in this table, RSA ones and those already plain, come back unchanged.
  switch (algorithm) {
    case kQemIdEcdsaSha1: return kQemIdEcdsaPlainSha1;
    case kQemIdEcdsaSha224: return kQemIdEcdsaPlainSha224;
    case kQemIdEcdsaSha256: return kQemIdEcdsaPlainSha256;
    case kQemIdEcdsaSha384: return kQemIdEcdsaPlainSha384;
    case kQemIdEcdsaSha512: return kQemIdEcdsaPlainSha512;
    default: return algorithm;
  }
}

// Tells a DER SEQUENCE from raw r\|\|s by checking that the encoded length accounts for the whole
// value. With 30 45 in front, the header is 2 and the length 69, so the value must have 71 bytes.
// With 30 81 88 the header is 3 and the length 136, so it must have 139. The minimum of 8 bytes
// also keeps the reads of bytes 1 and 2 inside the value.
bool IsDerSignature(const CqemString& value) noexcept {
  if (value.GetLength() < 8 || value.GetData()[0] != 0x30) return false;
  const BYTE first = value.GetData()[1];
  const DWORD header = (first & 0x80) ? 2u + (first & 0x7Fu) : 2u;
  const DWORD length = (first & 0x80) ? (first == 0x81 ? value.GetData()[2] : 0u) : first;
  return header + length == value.GetLength();
}

// The first entry of the list of data to be signed, a SEQUENCE OF OCTET STRING: 0x21000001 with
// it; 0xE1003020 for another form, 0xE100FFFF for an empty list.
DWORD FirstEntry(const CqemString& list, CqemString& first) {
  std::vector<CqemXmlListEntry> entries;
  bool complete = false;
  if (!CqemXmlReadList(list, entries, complete)) return kUnreadable;
  // A list that was read to its end but holds nothing is told apart from one that broke off before
  // its first entry.
  if (entries.empty()) return complete ? QEM_E_EXCEPTION : kUnreadable;
  // Tag 0x04 is the DER OCTET STRING. An empty one is refused too, so a successful return means
  // there are bytes to hash and sign.
  if (entries[0].tag != 0x04 || entries[0].content.IsEmpty()) return kUnreadable;
  first = std::move(entries[0].content);
  return QEM_S_OK;
}

// The signer's description with the chain's certificates, the signer first.
CqemString SignerDescription(const CqemCertificate& certificate, const CqemCertList& chain, bool withSubject) {
  // The DER certificates are simply put one after another. Each carries its own length, so no
  // separator is needed. Null entries are skipped.
  CqemString images;
  for (DWORD i = 0; i < chain.GetCount(); ++i)
    if (const CqemCertificate* one = chain.GetAt(i)) images.AppendString(one->m_der);
  return CqemXmlSignerDescription(certificate, images, withSubject);
}

// The document through the output's one temporary file, renamed over it: a failure or a kill
// leaves an older file whole.
DWORD WriteDocument(const CqemString& output, const CqemString& document) {
  return document.SaveFile(output.GetText(), CREATE_ALWAYS) == QEM_S_OK ? QEM_S_OK : QEM_E_EXCEPTION;
}

HWND ParentOf(CqemWrapIqemJob& job) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(job.GetParentWindow()));
}

// The component's job, closed on every path.
class ComponentJob {
 public:
  ComponentJob() { static_cast<void>(m_client.Attach(&CqemKernelFixedModules().XmlSignature())); }
  // The close depends on m_open, so a job that SetJob refused is not closed. SignFileXML has
  // returns in the middle of its component block and relies on this destructor to end the job
  // there.
  ~ComponentJob() {
    if (m_open) static_cast<void>(m_client.CloseJob(m_handle));
  }
  DWORD Open() {
    const DWORD opened = m_client.SetJob(kSignJob, &m_handle, 0);
    m_open = CqemSucceeded(opened);
    return opened;
  }
  DWORD Text(LONG id, const CqemString& text) {
    return m_client.SetData(m_handle, id, text.GetText(), CqemModuleClient::kValueText, 0);
  }
  // Hands over the address of the CqemString object itself, not of its characters as Text does;
  // the value type constant must match that.
  DWORD Bytes(LONG id, const CqemString& bytes) {
    return m_client.SetData(m_handle, id, &bytes, CqemModuleClient::kValueBytes, 0);
  }
  DWORD Base64(LONG id, const CqemString& bytes) {
    CqemString text;
    // Empty input skips the encoder and is sent as an empty text, so it is not reported as
    // QEM_E_MEMORY.
    if (!bytes.IsEmpty() && text.Base64Encode(bytes) != 1) return QEM_E_MEMORY;
    return Text(id, text);
  }
  DWORD Number(LONG id, LONG number) { return m_client.SetNumber(m_handle, id, number, 0); }
  DWORD Run() { return m_client.DoJob(m_handle); }
  DWORD Get(LONG id, CqemString& out, LONG flags) { return m_client.GetData(m_handle, id, out, flags); }

 private:
  CqemModuleClient m_client;
  LONG m_handle = 0;
  bool m_open = false;
};

void EndLine(DWORD result) {
  // The longest line is 23 characters of text plus 8 hex digits and the terminator, 32 in all, so
  // 48 is enough.
  char line[48];
  std::snprintf(line, sizeof line, "< SignFileXML, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
}

}  // namespace

void CqemSetXmlSigningPeers(CqemSignerCard* card, CqemCertList* anchors) noexcept {
  // Passing null for both restores the defaults, which a caller that handed in its own peers has
  // to do before they are destroyed.
  g_card = card;
  g_anchors = anchors;
}

// Everything that can fail without the component comes first: key, certificate, algorithms and
// output name. The component then prepares the data to be signed, the user confirms, the card
// signs, and the checked signature goes back to the component, which yields the finished document.
// Failures recorded in result run down to the closing message and the end line; the direct returns
// skip both. On the way choice is both read (format, shownDigest) and filled in (found, key,
// container) for the confirmation.
DWORD CqemFileJob::SignFileXML(CqemWrapIqemJob& job, CqemSignChoice& choice) {
  DWORD format = choice.format;
  // The key: the container given, else the user's choice.
  CqemString container;
  if (CqemSucceeded(job.GetString(QEMJOB_NP_TOKEN_CONTAINER, container))) CqemUnquoteItem(container);
  if (container.IsEmpty()) {
    const CqemSignerChooser& choose = CqemGetUiHooks().chooseSigner;
    if (!choose) return QEM_E_EXCEPTION;
    const DWORD chosen = choose(&job, container);
    if (chosen == QEM_E_CANCELLED) return QEM_E_CANCELLED;
    // A chooser that reports success without naming a container is treated as a failure, since
    // FindKey would have nothing to look for.
    if (!CqemSucceeded(chosen) || container.IsEmpty()) return QEM_E_EXCEPTION;
  }
  // Written back so that the job handed to the confirmation, the card and the time stamp step
  // names the key in use, even when the user picked it just now.
  if (CqemIsWarningOrError(job.SetString(QEMJOB_NP_TOKEN_CONTAINER, container, 0))) return QEM_E_EXCEPTION;

  CqemSignerCard& card = g_card ? *g_card : CqemKernelSignerCard();
  CqemSignerKey key;
  const DWORD found = card.FindKey(container, key);
  if (!CqemSucceeded(found)) return found;
  // The certificate is indispensable: its public key selects RSA or ECDSA and later verifies the
  // card's answer.
  if (key.certificateDer.IsEmpty()) return QEM_E_NULL_POINTER;
  CqemCertificate certificate;
  certificate.m_der = key.certificateDer;
  if (certificate.Decode() != 1) return QEM_E_INVALID_PARAMETER;
  // The component writes PKCS#1 v1.5 and ECDSA methods only.
  if (key.scheme.IsEqualText("PKCS#1-PSS")) return QEM_E_NOT_SUPPORTED;

  CqemCertList attributeCertificates;
  // A failed search is ignored, and signing goes on with whatever attribute certificates the list
  // holds.
  if (format & kQemFormatAttributeCerts) static_cast<void>(certificate.FindAttributeCertificates(&attributeCertificates));
  const CqemSignerChain chain(certificate, g_anchors, 0);

  // The key's default digest leads to the XML digest, and that together with the key type leads to
  // the signature algorithm. Both need a URI, because the component is given URIs rather than ids;
  // without one the job ends before the component is opened.
  const DWORD digest = static_cast<DWORD>(CqemXmlSigningDigest(static_cast<LONG>(key.defaultDigest)));
  const bool ec = CqemXmlIsEcKey(certificate.m_subjectPublicKeyInfo);
  const DWORD algorithm = static_cast<DWORD>(CqemXmlSignatureAlgorithm(static_cast<LONG>(digest), ec));
  CqemString digestUri, methodUri;
  if (!CqemXmlAlgorithmUri(static_cast<LONG>(digest), digestUri) ||
      !CqemXmlAlgorithmUri(static_cast<LONG>(algorithm), methodUri))
    return QEM_E_INVALID_PARAMETER;

  // The return value is dropped because the name decides: if it is empty, one is derived from the
  // input. For a.pdf that is a.pdf.dss.xml in the detached form and a.pdf.dsm.xml otherwise. Only
  // a derived name goes through the question about an existing file, and a cancel there ends the
  // job before the card has signed.
  static_cast<void>(ReadOutputFile(job));
  if (m_strOutputFile.IsEmpty()) {
    m_strOutputFile = m_strInputFile;
    m_strOutputFile.Append((format & kDetachedForm) ? ".dss.xml" : ".dsm.xml");
    const DWORD asked = CqemAskForOutputFile(job, m_strOutputFile);
    if (!CqemSucceeded(asked)) return asked;
  }

  DWORD result = QEM_S_OK;
  CqemString document;
  {
    ComponentJob component;
    result = component.Open();
    // A bare 0 is not a success code here, so it is turned into a proper error before it reaches
    // the caller.
    if (!CqemSucceeded(result)) return result ? result : QEM_E_NOT_SUPPORTED;
    // Captures result by reference, so each guarded step runs only while all earlier ones
    // succeeded, and the first failure is kept to the end.
    const auto ok = [&result] { return CqemSucceeded(result); };
    result = component.Text(QEMJOB_NP_INPUTFILENAME, m_strInputFile);
    if (ok()) result = component.Text(QEMJOB_NP_ALGDIGEST, digestUri);
    if (ok()) result = component.Text(QEMJOB_NP_ALGSIGNATURE, methodUri);
    if (ok()) result = component.Number(QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(format));
    for (DWORD id : {0x80000500u, 0x80000510u, 0x80000520u}) {
      CqemString text;
      // These texts are optional: one the job does not have is passed over, but one the component
      // refuses ends the signing.
      if (ok() && CqemSucceeded(job.GetString(id, text))) result = component.Text(static_cast<LONG>(id), text);
    }
    // Attribute certificates go as long as the component takes them.
    if (ok() && (format & kQemFormatAttributeCerts))
      for (DWORD i = 0; i < attributeCertificates.GetCount(); ++i) {
        const CqemCertificate* attribute = attributeCertificates.GetAt(i);
        // A refusal only leaves the loop. It is not stored in result, so the signature is made
        // without the remaining attribute certificates.
        if (!attribute ||
            !CqemSucceeded(component.Base64(QEMJOB_NP_XML_ATTRIBUTECERT, attribute->m_der)))
          break;
      }
    LONG withSubject = 0;
    static_cast<void>(job.GetNumber(QEMJOB_NP_XML_WITHSUBJECT, withSubject));
    if (ok())
      result =
          component.Bytes(QEMJOB_NP_XML_SIGNER,
                          SignerDescription(certificate, chain.Certificates(), withSubject != 0));
    if (ok()) result = component.Run();
    CqemString list, toBeSigned;
    if (ok()) result = component.Get(QEMJOB_NP_XML_TOBESIGNED, list, kBase64);
    // The data to be signed must be at hand before the confirmation, so a document the component
    // cannot prepare is not put before the user.
    if (ok()) result = FirstEntry(list, toBeSigned);

    if (ok() && !m_kernel.m_bXmlSigning && !(m_dwDoJobFlags & kNoConfirmation)) {
      // The confirmation shows the key found above and may change the format's option bits.
      choice.found = found;
      choice.key = key;
      choice.container = container;
      const auto confirm = CqemGetUiHooks().signConfirm;
      // A missing hook counts as a failure, not as consent: unless the confirmation is switched
      // off, nothing is signed without it.
      const DWORD confirmed =
          confirm ? confirm(ParentOf(job), m_strInputFile, nullptr, &job, &choice) : QEM_E_NOT_SUPPORTED;
      if (CqemIsWarningOrError(confirmed)) {
        // A cancel is the user's choice, not a failure to warn about.
        if (confirmed != QEM_E_CANCELLED)
          CqemKernelMessageBox(kQemTextFileFailed, job.GetCaption(), kStyleExclamation);
        // Returns directly, since the box above has already told the user; going on to the closing
        // message could show a second one.
        return confirmed;
      }
      // The component received its format before Run, so a change made in the dialog takes effect
      // only through the time stamp and OCSP bits tested below.
      format = choice.format;
    }

    // The caller's shown document must be this file.
    const CqemString& shown = choice.shownDigest;
    if (ok() && !shown.IsEmpty()) {
      // The shown digest is a whole DigestInfo, so the hash algorithm is taken from the value
      // itself. SHA-1 is not among those accepted.
      const DWORD shownId = CqemDigestInfoToAlgId(shown);
      if (shownId != kQemIdRipemd160 && shownId != kQemIdSha256 && shownId != kQemIdSha384 &&
          shownId != kQemIdSha512 && shownId != kQemIdSha224) {
        char line[48];
        std::snprintf(line, sizeof line, "checkAlgCat failed for %08X", static_cast<unsigned>(shownId));
        CqemKernelLog().WriteLine(line);
        return QEM_E_INVALID_PARAMETER;
      }
      // Rebuilds the DigestInfo from the file and compares all of it. For SHA-256 that is a 19
      // byte header and a 32 byte hash, 51 bytes. A file that cannot be hashed ends the same way
      // as one that differs, and in both cases the card is not asked to sign.
      const CqemDigestInfo* header = CqemFindDigestInfo(shownId);
      CqemString fileDigest, expected;
      if (!header ||
          !CqemSucceeded(CqemCryptoProvider::Instance().DigestFile(shownId, m_strInputFile.GetText(), -1, -1,
                                                                   fileDigest)) ||
          expected.SetBytes(header->header, header->headerLength) != 1 || expected.AppendBytes(fileDigest.GetData(), fileDigest.GetLength()) != 1 ||
          !expected.IsEqual(shown)) {
        CqemKernelLog().WriteLine("SignFileXML: the shown document is not the file being signed");
        m_kernel.SetStoppingWithAlert();
        result = kQemStatusDocumentChanged;
      }
    }

    // The card signs the first entry; its answer is checked before anything trusts it.
    CqemString signature;
    if (ok()) {
      // The card receives a DigestInfo, the algorithm header followed by the hash, and not the
      // data itself. The hash must be the one named by algorithm, because the check below verifies
      // toBeSigned with that same id.
      const DWORD cardDigest = DigestOfAlgorithm(algorithm);
      const CqemDigestInfo* header = CqemFindDigestInfo(cardDigest);
      CqemString hash, digestInfo;
      if (!header || !CqemSucceeded(CqemCryptoProvider::Instance().Digest(cardDigest, toBeSigned, hash)) ||
          digestInfo.SetBytes(header->header, header->headerLength) != 1 || digestInfo.AppendBytes(hash.GetData(), hash.GetLength()) != 1)
        result = QEM_E_EXCEPTION;
      if (ok()) result = card.Sign(&job, key, digestInfo, signature);
    }
    if (ok()) {
      // An EC card may answer in DER or as plain r\|\|s, and the verifier has to be told which. A
      // 64 byte r\|\|s value for a 256 bit curve, for example, is checked with the plain twin of
      // the algorithm.
      const DWORD checkedWith = ec && !IsDerSignature(signature) ? PlainEcdsa(algorithm) : algorithm;
      LONG scheme = ec ? 0 : 1;
      // Only QEM_S_OK passes; any other code, even one CqemSucceeded would accept, stops the
      // signature from reaching the component.
      if (CqemCryptoProvider::Instance().VerifyWithAlgorithmId(checkedWith, toBeSigned, signature,
                                                               certificate.m_subjectPublicKeyInfo, &scheme) != QEM_S_OK) {
        CqemKernelLog().WriteLine("SignFileXML: the card's signature does not verify with the signer certificate");
        m_kernel.SetStoppingWithAlert();
        result = kQemStatusSelfCheckFailed;
      }
    }

    CqemString value;
    if (ok() && value.Base64Encode(signature) != 1) result = QEM_E_MEMORY;
    // Encoded here and sent with Bytes, because the Base64 helper would deliver it as text.
    if (ok()) result = component.Bytes(QEMJOB_NP_XML_VALUE, value);
    if (ok() && (format & kQemFormatTimeStamp)) {
      CqemString stamped, token;
      // What is stamped is read back from the component, so the signature value must have been set
      // before. The token then goes into the same job.
      result = component.Get(QEMJOB_NP_XML_VALUE, stamped, 0);
      if (ok())
        result = CqemFetchTimeStamp(&job, {&stamped, &container}, chain.Anchors(), format, token);
      if (ok()) result = component.Base64(QEMJOB_NP_TIMESTAMP, token);
    }
    if (ok() && (format & kQemFormatOcsp)) {
      CqemString answer;
      result = CqemFetchOcspAnswer(&job, certificate, format, answer);
      if (ok()) result = component.Base64(QEMJOB_NP_OCSPRESPONSE, answer);
    }
    // Fetched last, so that the document includes the time stamp and OCSP answer when they were
    // asked for.
    if (ok()) result = component.Get(QEMJOB_NP_XML_DOCUMENT, document, kBase64);
    if (ok()) result = QEM_S_OK;
  }
  // The component's job is closed by now. The output file is touched only after full success, so
  // any earlier failure leaves an existing file as it was.
  if (CqemSucceeded(result)) result = WriteDocument(m_strOutputFile, document);

  if (CqemShowSignFileClosing(job, m_dwDoJobFlags, result)) return result;
  EndLine(result);
  return result;
}
