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
  // unsuitable algorithm). Then each record checks its carried OCSP answers and builds its
  // validity lines for its time stamps and for now (their outcome changes no status).
  DWORD Verify(CqemCertList* anchors);
  // Index 0 the document's summary (0xE100F000 when the OID name file cannot be read, the text
  // so far kept), n + 1 the details of signature n (0 for no such signature): 0x21000001.
  DWORD GetText(DWORD index, CqemString& out);
  // The items of the CMS verification for the document and its first 16 signatures.
  DWORD WriteResults(CqemWrapIqemJob& job);


  DWORD GetCount() const noexcept { return m_records.GetCount(); }
  CqemXmlSignature* GetAt(DWORD n) const noexcept { return m_records.GetAt(n); }

  CqemTime m_time;  // empty: each signature's own signing time, else now
  DWORD m_dwCertificateSummary = 0;
  DWORD m_dwStatus = 0;
  LONG m_lSignatureSummary = 0;
  LONG m_lReferenceSummary = 0;
  LONG m_lAlgorithmSuitability = 0;  // 1: every record's algorithms suitable; -1: one is not

 private:
  DWORD Summary(CqemString& out);
  DWORD Details(DWORD n, CqemString& out);
  CqemString m_der;
  CqemXmlSignatureList m_records;
};
