// CqemReportData: everything one verification protocol says, and the protocol XML written from it.
//
// The header with the overall result, the environment of the verification, one record per
// signature with its evidence, the report language with its text table, and the XML text. All
// texts are ANSI (UTF-8 here). The writer (report_xml_writer.cpp) escapes "&", "<" and ">" in
// every value, so no value can end or open an element.
#pragma once

#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"
#include "report/report_text_table.h"

class CqemLanguageDlls;

// Evidence kinds.
inline constexpr LONG kQemEvidenceOcsp = 0;
inline constexpr LONG kQemEvidenceTimeStamp = 1;
inline constexpr LONG kQemEvidenceAttributeCertificate = 2;
inline constexpr LONG kQemEvidenceCertificate = 3;
inline constexpr LONG kQemEvidenceNone = 4;

class CqemReportEvidence {
 public:
  // Stores the Base64 text by the kind's rule: kinds 0 to 2 as it stands (true); kind 3 only
  // when it decodes as a certificate (else nothing, false); any other kind false.
  bool SetData(const CqemString& base64);

  CqemString m_label;         // link target of the evidence chapter ("marke%i")
  BYTE m_bPresent = 0;
  LONG m_lKind = kQemEvidenceNone;
  CqemString m_related1;      // time stamp: the data the token stamps
  CqemString m_related2;      // OCSP: the certificate the answer is about, Base64 of its DER
  CqemString m_data;          // the evidence itself, Base64 of its DER
};

class CqemReportSignature {
 public:
  CqemString m_signingTime;        // 0
  CqemString m_builderText1;       // 1
  CqemString m_signatory;          // 2
  CqemString m_issuer;             // 3
  CqemString m_serialNumber;       // 4
  CqemString m_trustLevel;         // 5
  CqemString m_certificateNote;    // 6
  CqemString m_builderTexts[3];    // 7 to 9
  CqemString m_hashResult;         // 10: "positiv"/"negativ" in it, "direct", or another text
  CqemString m_signatureCheck;     // 11
  CqemString m_validity1;          // 12
  CqemString m_validity2;          // 13
  CqemString m_hashAlgorithm;      // 14
  CqemString m_hashValue;          // 15
  CqemString m_signatureAlgorithm; // 16
  CqemString m_revocationTime;     // 17
  CqemReportEvidence m_ocsp;       // 18, kind 0
  CqemReportEvidence m_timeStamp;  // 19, kind 1
  CqemReportEvidence m_attributeCertificate;  // 20, kind 4 until filled (then 2)
  CqemString m_signerCertificate;  // 21: Base64 of the DER
  CqemString m_keyLength;          // 22: bits, decimal
  CqemString m_trustDetail1;       // 23
  CqemString m_trustDetail2;       // 24
  CqemString m_qualification;      // 25: "EUQC"
  CqemString m_restriction;        // 26
};

class CqemReportHeader {
 public:
  CqemReportHeader();
  // The letter "y" for flag 0, "n" for 1, "c" for any other; summary line 1 becomes text.
  void SetResult(LONG flag, const CqemString& text);
  void SetSummaryLine2(const CqemString& text) { m_summary2 = text; }
  // The file name for the document chapter: a "file://" URL (any case) loses its prefix (and
  // one more "/"); a drive path then gets "/" for "\" and "//" + computer name + "/" in front.
  CqemString GetFileDisplayName() const;

  CqemString m_summary1;
  CqemString m_summary2;
  CqemString m_signatureDescription;
  std::vector<std::pair<CqemString, CqemString>> m_pairs;
  CqemString m_fileName;
  CqemString m_documentDescription;
  CqemString m_resultLetter;
};

class CqemReportEnvironment {
 public:
  CqemString m_texts[5];  // verification time, reference time, user, two texts of the builder
};

class CqemReportData {
 public:
  CqemReportData() = default;
  virtual ~CqemReportData() = default;
  CqemReportData(const CqemReportData&) = delete;
  CqemReportData& operator=(const CqemReportData&) = delete;

  // Language 0; the XML and second text, the signatures, the header's pairs and the
  // environment emptied. The header's texts and the text table stay.
  void Clear();
  // 0 German, 1 English (when there are two tables), 2 keeps the current table.
  void SetLanguage(LONG language);
  LONG GetLanguage() const noexcept { return m_lLanguage; }
  void SetHeader(const CqemReportHeader& header) { m_header = header; }
  void SetEnvironment(const CqemReportEnvironment& environment) { m_environment = environment; }
  // Appends a copy; the array grows to count + max(count, 1).
  void AddSignature(const CqemReportSignature& signature);
  const CqemString& GetXml() const noexcept { return m_xml; }
  DWORD GetSignatureCapacity() const noexcept { return static_cast<DWORD>(m_signatures.capacity()); }

  // Writes the whole protocol into the XML text; "XMLTXT_DATATEMPLATE" writes placeholders.
  void WriteXml(const CqemString& mode);
  // The evidence chapters of signature n (1-based, by the number marks' rule); each answers
  // true when it wrote something that counts. The output is appended to.
  bool WriteOcspChapter(LONG n, const CqemReportEvidence& evidence, CqemString& out);
  bool WriteTimeStampChapter(LONG n, const CqemReportEvidence& evidence, CqemString& out);
  bool WriteAttributeCertificateChapter(LONG n, const CqemReportEvidence& evidence, CqemString& out);
  bool WriteCertificateAttributes(LONG n, const CqemReportEvidence& evidence, CqemString& out);

  // Where numbered texts come from (null: none can be read).
  void SetLanguageTexts(CqemLanguageDlls* texts) noexcept { m_pLanguageTexts = texts; }

  CqemReportHeader m_header;
  CqemReportEnvironment m_environment;
  CqemString m_xml;
  CqemString m_secondText;
  LONG m_lLanguage = 0;
  CqemReportTextTable m_texts;
  std::vector<CqemReportSignature> m_signatures;

 private:
  // Built-in text id (unchanged target when missing).
  CqemString Text(LONG id) const;
  // Numbered text, or fallback when it cannot be read.
  CqemString LanguageText(UINT number, const char* fallback = "") const;
  CqemString NumberMark(LONG n, bool trailingSpace) const;
  void BeginEvidenceChapter(LONG caption, LONG n, const CqemReportEvidence& evidence, CqemString& out) const;

  CqemLanguageDlls* m_pLanguageTexts = nullptr;
};

// "&", "<" and ">" as character references: the one escape every value goes through.
CqemString CqemXmlEscaped(const CqemString& text);
