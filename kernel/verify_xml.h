// CqemXmlVerifyResult: the XML signatures of one file as the XML-signature component described
// them, each signature value checked against its candidate certificates, the certificates
// checked, the outcome condensed into the codes of the CMS verification and written into the job
// in its layout.
#pragma once

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "core/xmlsig/xml_signature_list.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemWrapIqemJob;

class CqemXmlVerifyResult final {
 public:
  // Reads the component's records (kept in the object): the reader's result.
  DWORD Parse(const CqemString& records);
  // Checks every record with the anchors given (null: the installation's); the overall status:
  // 0xE1002001 without signatures, 0xE1002002 a reference differs, 0xE1002000 a signature value
  // that no candidate verifies, else the certificates' combined code (0xA1002006 for an
  // unsuitable algorithm).
  DWORD Verify(CqemCertList* anchors);
  // Index 0 the document's summary, n + 1 the details of signature n: 0x21000001.
  DWORD GetText(DWORD index, CqemString& out);
  // The items of the CMS verification for the document and its first 16 signatures.
  DWORD WriteResults(CqemWrapIqemJob& job);

  // The OCSP answers the signatures carry (XAdES revocation values), each checked against its
  // signer certificate and first issuer; a fitting one is kept with the certificate, whose
  // data items then carry it. Called by Verify.
  void CheckCarriedAnswers(CqemCertList* anchors);

  DWORD GetCount() const noexcept { return m_records.GetCount(); }
  CqemXmlSignature* GetAt(DWORD n) const noexcept { return m_records.GetAt(n); }

  CqemTime m_time;  // empty: each signature's own signing time, else now
  DWORD m_dwCertificateSummary = 0;
  DWORD m_dwStatus = 0;
  LONG m_lSignatureSummary = 0;
  LONG m_lReferenceSummary = 0;

 private:
  CqemString m_der;
  CqemXmlSignatureList m_records;
};
