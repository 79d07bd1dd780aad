// The report data object: clearing, language, records and the header's display name.
#include "report/report_data.h"

#include <algorithm>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "platform/os/sysinfo.h"

bool CqemReportEvidence::SetData(const CqemString& base64) {
  if (m_lKind == kQemEvidenceOcsp || m_lKind == kQemEvidenceTimeStamp ||
      m_lKind == kQemEvidenceAttributeCertificate) {
    m_data = base64;
    return true;
  }
  if (m_lKind != kQemEvidenceCertificate) return false;
  CqemString source(base64);
  CqemCertificate certificate;
  if (certificate.m_der.Base64Decode(source) != 1 || certificate.m_der.IsEmpty() ||
      !CqemSucceeded(certificate.Decode()))
    return false;
  m_data = base64;
  return true;
}

// Until a verdict is set: the German table's word that nothing was verified.
CqemReportHeader::CqemReportHeader() : m_resultLetter("c") {
  (void)CqemReportTextTable().Get(148, m_summary1);
}

void CqemReportHeader::SetResult(LONG flag, const CqemString& text) {
  m_resultLetter.SetText(flag == 0 ? "y" : flag == 1 ? "n" : "c");
  m_summary1 = text;
}

CqemString CqemReportHeader::GetFileDisplayName() const {
  if (!m_fileName.StartsWithNoCase("file://")) return m_fileName;
  std::string rest(m_fileName.GetText() + 7, m_fileName.GetLength() - 7);
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  if (rest.find(':') != std::string::npos) {
    std::replace(rest.begin(), rest.end(), '\\', '/');
    char computer[260] = {};
    DWORD size = sizeof computer;
    if (GetComputerNameA(computer, &size) && size < 259) rest = std::string("//") + computer + "/" + rest;
  }
  return CqemString(rest.c_str());
}

void CqemReportData::Clear() {
  m_lLanguage = 0;
  m_xml.Free();
  m_secondText.Free();
  m_signatures.clear();
  m_header.m_pairs.clear();
  for (CqemString& text : m_environment.m_texts) text.Free();
}

void CqemReportData::SetLanguage(LONG language) {
  m_lLanguage = language;
  m_texts.Select(language);
}

void CqemReportData::AddSignature(const CqemReportSignature& signature) {
  const size_t count = m_signatures.size();
  if (count == m_signatures.capacity()) m_signatures.reserve(count + std::max<size_t>(count, 1));
  m_signatures.push_back(signature);
}
