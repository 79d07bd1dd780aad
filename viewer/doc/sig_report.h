// CqemSigReport: what is known about a document's signatures (a detached signature beside it,
// the container it came from, the signatures and time stamps of a PDF) and the verification
// results that arrive later, rendered as the marked-up text of the report view: "<B>" bold,
// "<U>" underline, "<I:n>" icon n, "<A:id>" ... "<A>" a link.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "platform/os/types.h"

struct CqemSigReportEntry {
  std::string subFilter;
  std::string signerName;
  std::string signingTime;
  std::string reason;
  bool verified = false;
  bool visible = false;
  bool pdfEntry = false;
  int id = 0;
  int page = 0;
  DWORD status = 0;
  std::string resultText;
};

class CqemSigReport {
 public:
  // Link ids: the job-server verification, the first PDF field (k from 0), the first page.
  static constexpr int kLinkVerify = 100;
  static constexpr int kLinkField = 201;
  static constexpr int kLinkPage = 500;
  static constexpr const char* kTimeStampSubFilter = "/ETSI.RFC3161";

  CqemSigReport() = default;
  virtual ~CqemSigReport() = default;

  // The first entry whose id is 0 or id; appended when missing and create is set.
  CqemSigReportEntry* GetEntry(int id, bool create);
  const CqemSigReportEntry* FindEntry(int id) const;
  void ResetReport();
  void ClearDetachedFlags() { m_bDetached = m_bContainer = false; }

  bool m_bPdf = false;
  bool m_bDetached = false;
  bool m_bContainer = false;
  int m_nPageCount = 0;
  bool m_bBuilt = false;

  // Entries of the job server (101..199), PDF signatures, PDF document time stamps.
  int JobServerCount() const;
  int PdfCount() const;
  int TimeStampCount() const;
  static int IconOf(DWORD status);

  // The whole text; texts come from the resource library, links only when verification is on.
  std::string GetReportText(const std::function<std::string(UINT)>& loadText, bool links) const;

 private:
  std::string Summary(const std::function<std::string(UINT)>& text) const;

  std::list<CqemSigReportEntry> m_entries;
};
