// CqemPdfReportWriter: a verification protocol as a PDF/A-1b file.
//
// Begin takes the output path (the report's title), the report time and a new document id;
// Build lays the protocol out and assembles the objects in their fixed order (pages, fonts,
// colour spaces, images, output intent, Info and XMP, catalog, links, outline); Write puts the
// file next to its target under a temporary name and renames it over the target, so an
// earlier report of that name stays whole until the new one is complete.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "report/name_number_table.h"
#include "report/report_metadata.h"
#include "report/report_page_layout.h"

class CqemReportParts;

class CqemPdfReportWriter final {
 public:
  void Begin(const std::string& path);
  // Nothing is assembled for an empty protocol text (logged); `german` chooses the heading.
  void Build(const std::string& protocolXml, bool german, const CqemReportParts& parts, const std::string& author);
  // false when nothing was assembled or the file could not be written (no file is left then).
  bool Write(const std::string& path) const;
  // The assembled file's bytes (empty when nothing was assembled).
  std::string FileBytes() const;

  const CqemReportLayout& Layout() const noexcept { return m_layout; }
  const CqemReportMetadata& Metadata() const noexcept { return m_metadata; }
  // Tests: the report time instead of now.
  void SetReportTime(std::time_t time) noexcept { m_metadata.reportTime = time; }

 private:
  DWORD Number(const std::string& name);
  void AddObject(DWORD number, const std::string& body);
  void AddStream(DWORD number, const std::string& dictionary, const std::string& data);
  void AddLinks();
  void AddOutlines();
  DWORD PageObject(int page);

  CqemReportLayout m_layout;
  CqemReportMetadata m_metadata;
  CqemNameNumberTable m_names;
  std::vector<std::pair<DWORD, std::string>> m_objects;  // in the file's order
  std::vector<CqemReportLink> m_links;                   // the links whose target exists
  int m_pages = 1;
  bool m_built = false;
};
