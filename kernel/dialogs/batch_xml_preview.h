// The XML preview of one batch entry: what the batch dialog asks of the XML-signature
// component's job 0x5002 (the entry, the algorithms of the signing key, the signer's
// description) and the preview list it answers in 0x80000620.
#pragma once

#include <memory>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertificate;
struct CqemBatchFile;

// The digest of the preview: the key's default digest (suite id); 0 or -1 (none) gives
// SHA-256, as the signatures themselves are made. Unlike CqemXmlSigningDigest, any other default
// stays as it is.
LONG CqemXmlPreviewDigest(LONG keyDefaultDigest) noexcept;
// The signature algorithm of a digest, as the signatures are made (CqemXmlSignatureAlgorithm).
LONG CqemXmlPreviewSignatureAlgorithm(LONG digest, bool ecKey) noexcept;

// One data item of the component's job, in sending order.
struct CqemXmlPreviewItem {
  enum class Kind { Text, Number, Bytes };
  DWORD id = 0;
  Kind kind = Kind::Text;
  CqemString value;  // Text: the text; Bytes: the bytes
  LONG number = 0;
};

struct CqemXmlPreviewInput {
  const CqemBatchFile* entry = nullptr;
  LONG format = 0;                       // the job's signature format
  const CqemCertificate* signer = nullptr;  // the signing key's certificate (decoded)
  LONG keyDefaultDigest = 0;
  bool withSubject = false;  // the job's 0x80000530 is not 0
  // DER of the signer's attribute certificates (sent with format bit 29) and of its issuers,
  // nearest first (the chain in the description's [3] after the signer).
  std::vector<CqemString> attributeCertificates;
  std::vector<CqemString> issuers;
};

// The signer's description 0x80000640 (CqemXmlSignerDescription) of the signer's certificate and
// its issuers.
CqemString CqemXmlPreviewSignerDescription(const CqemXmlPreviewInput& input);
// The items of the preview job, in order: 0x80001030 the entry's path, 0x80000300 and
// 0x80000310 the digest and signature algorithm URIs (an id without URI is left out),
// 0x80001090 the format, 0x80000500/510/520 the entry's REFXML, SIGID and XPATHEXP values when
// not empty, with format bit 29 one 0x800000D0 per attribute certificate (base64 text), and
// 0x80000640 the description as bytes.
std::vector<CqemXmlPreviewItem> CqemXmlPreviewItems(const CqemXmlPreviewInput& input);

// The preview list of 0x80000620 (decoded from its base64): the contents of the elements of a
// DER SEQUENCE; any other bytes are one entry as they are; nothing for no bytes.
std::vector<CqemString> CqemXmlPreviewEntries(const CqemString& list);

// The component's job as the preview talks to it (the kernel's bound qemXMLsig, or a test's).
class CqemXmlComponentJob {
 public:
  virtual ~CqemXmlComponentJob() = default;
  virtual DWORD Open(LONG jobId) = 0;
  virtual DWORD Set(const CqemXmlPreviewItem& item) = 0;
  virtual DWORD Run() = 0;
  // The item's text, base64-decoded.
  virtual DWORD GetDecoded(DWORD id, CqemString& out) = 0;
  virtual void Close() = 0;
};

// The kernel's XML-signature component (a fixed module), through CqemModuleClient.
std::unique_ptr<CqemXmlComponentJob> CqemKernelXmlComponentJob();

// Job 0x5002 with the items: the entries of 0x80000620 after a positive run. A failed set
// (0x800000D0 excepted, which only ends its loop), run or read gives its answer and no
// entries; the job is closed on every path after it was opened.
DWORD CqemRunXmlPreview(CqemXmlComponentJob& component, const std::vector<CqemXmlPreviewItem>& items,
                        std::vector<CqemString>& entries);
