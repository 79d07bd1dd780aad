// Update packages for trust lists: the new list rebuilt from the one already held.
//
// The package is the one of crl_update.h with kind 1: list A holds the certificates to remove
// (each a DER certificate), list B the certificates to add (each a SEQUENCE { OCTET STRING
// delta-coded order number, OCTET STRING certificate DER }); the order numbers restore the new
// file's certificate order.
//
// A trust list here is the signed list core/trust reads (CqemTrustListFile): ContentInfo
// { OID, [0] SignedData { version, digestAlgorithms, encapContentInfo, [0] certificates, ...,
// signerInfos } }. Its entry list is the SignedData's certificate set: the signature covers the
// encapsulated list, not the set, so head and tail carry the signed part unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "core/der/der_file.h"
#include "platform/os/types.h"

// One trust-list entry: its order number, the decoded certificate and its DER element.
struct CqemTrustListEntryRecord {
  DWORD order = 0;
  CqemCertificate certificate;
  CqemString element;
};
using CqemTrustListEntryList = std::vector<std::unique_ptr<CqemTrustListEntryRecord>>;

// Where the entry list of a trust-list file lies.
class CqemTrustListIndex final {
 public:
  CqemTrustListIndex() = default;
  CqemTrustListIndex(const CqemTrustListIndex&) = delete;
  CqemTrustListIndex& operator=(const CqemTrustListIndex&) = delete;
  ~CqemTrustListIndex() = default;

  // Parse; when that fails, the file is taken as base64 text, decoded, written back in place
  // (through a temporary file beside it) and parsed again. Parse's result.
  DWORD Load(const char* fileName) noexcept;
  // 0x21000001 when the file has the signed-list structure, with m_dwOffset at the certificate
  // set's element and m_time the list's thisUpdate element (empty when it has none); 0 (offset
  // 0) otherwise, or the failure status of opening the file.
  DWORD Parse(const char* fileName) noexcept;

  DWORD m_dwOffset = 0;
  std::string m_fileName;
  CqemDerFile m_file;
  CqemString m_time;
};

// The entries of a list content, sorted by their DER bytes. flag 0: each element is a
// certificate; flag 1: each is SEQUENCE { OCTET STRING delta-coded order number, OCTET STRING
// certificate DER }. 1; a content that does not begin with a SEQUENCE (an empty one included)
// gives 1 and no entries; 0 when an element has another form or a certificate does not decode
// (the entries read so far stay, unsorted).
DWORD CqemReadTrustListEntries(const CqemString& content, CqemTrustListEntryList& list, DWORD flag);

// Rebuilds the new trust list from the package and the old list (DER, or base64 text that is
// rewritten as DER in place). The new file is written beside newFile and moved there only once
// it is complete, has the structure of a trust list and reads and verifies as one
// (CqemTrustListFile): 1, else 0 (newFile then untouched).
DWORD CqemApplyTrustListUpdate(const char* packageFile, const char* oldFile,
                               const char* newFile) noexcept;

// The inflated head of a trust-list package (version 1, kind 1): 1, else 0.
DWORD CqemReadTrustListUpdateHead(const char* packageFile, CqemString& head) noexcept;
