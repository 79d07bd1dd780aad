// CqemBatchRequest: what the batch signature request (template 537) shows and decides, without
// a screen: the request's application, card, reader, PIN and certificate, the batch's entries,
// the viewer's pre-check of a chosen file and the check of what it shows.
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "kernel/dialogs/batch_xml_preview.h"
#include "kernel/dialogs/sign_request.h"
#include "kernel/dialogs/viewer_road.h"
#include "kernel/jobs/batch_signing.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;

class CqemBatchRequest final {
 public:
  // Reads the request from the job (may be null) and keeps copies of the entries.
  void Load(CqemWrapIqemJob* job, const std::vector<CqemBatchFile>& entries,
            const CqemSignRequestSources& sources = {});
  // Signature format bit 0x100: the entries are signed as XML (the preview shows them).
  bool IsXml() const noexcept { return (m_dwFormat & 0x100u) != 0; }
  // The first entry whose path is path byte for byte; null when none has it.
  const CqemBatchFile* EntryOf(const CqemString& path) const;
  // The preview's input for an entry of this request: the signing certificate, the key's
  // default digest, its attribute certificates and issuers (from the trust anchors).
  CqemXmlPreviewInput PreviewInput(const CqemBatchFile& entry);

  CqemSignRequest m_request;
  std::vector<CqemBatchFile> m_entries;
  DWORD m_dwFormat = 0;          // the job's signature format, 0 when it has none
  LONG m_lKeyDefaultDigest = 0;  // of the token container's key
  bool m_bWithSubject = false;   // the job's 0x80000530 is not 0

 private:
  std::vector<CqemString> m_attributeCertificates, m_issuers;
  bool m_bChainRead = false;
};

// The batch pre-check of one file: it must open for reading and the viewer must be there;
// then, unless the batch signs XML, the viewer's verification run ("-V") must end with a code
// above 0. The field holds the path, or status text 5060 or 5061.
CqemViewerPreCheck CqemPreCheckBatchFile(const CqemString& file, bool xml);
// Whether a shown file is the entry's: the DigestInfo must name a digest of the table and
// match; a header outside the table counts as not matching.
bool CqemBatchShownFileMatches(const CqemString& digestInfoBase64, const CqemString& file);
