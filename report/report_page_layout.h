// The report's page layout: the protocol's chapters as report items (captions and wrapped text
// lines), their pages, and each page's content stream with the page furniture; the positions
// of links, link targets and bookmarks that the file assembler turns into objects.
//
// Texts are laid out in Windows-1252 (the fonts' WinAnsiEncoding). Lines wrap by the width the
// embedded font measures, and pages break by the space left above the bottom margin, so no
// word is drawn outside the page's margins.
#pragma once

#include <map>
#include <string>
#include <vector>

class CqemProtocolReader;

struct CqemReportItem {
  std::string text;  // Windows-1252
  int page = 1;
  bool isCaption = false;
  bool hasLink = false;
  std::string label;
  std::string bookmark;
  double indent = 0;
  double y = 0;    // baseline, set by pagination
  double top = 0;  // where the walk stood before the item (link and bookmark targets)
};

struct CqemReportLink {
  int page = 0;
  double rect[4] = {};
  std::string target;
};

struct CqemReportTarget {
  int page = 0;
  double y = 0;
};

struct CqemReportBookmark {
  std::string title;  // UTF-8
  int page = 0;
  double y = 0;
};

// The status variants the result letter chooses.
enum class CqemReportStatus { kOk, kError, kNone };

class CqemReportLayout final {
 public:
  // Reads the chapters, wraps them and places every item; `german` chooses the heading.
  void Build(const CqemProtocolReader& reader, bool german);
  int PageCount() const noexcept;
  // The content stream of page p (1-based); records the page's links, targets and bookmarks.
  std::string PageContent(int page, CqemReportStatus status);

  const std::vector<CqemReportItem>& Items() const noexcept { return m_items; }
  const std::vector<CqemReportLink>& Links() const noexcept { return m_links; }
  const std::map<std::string, CqemReportTarget>& Targets() const noexcept { return m_targets; }
  const std::vector<CqemReportBookmark>& Bookmarks() const noexcept { return m_bookmarks; }

  // UTF-8 to Windows-1252; a character it lacks becomes "?".
  static std::string ToWinAnsi(const std::string& utf8);
  // Windows-1252 back to UTF-8 (bookmark titles).
  static std::string FromWinAnsi(const std::string& text);
  // The lines of a text: paragraphs at line feeds, each cut at a space, "-", "/", "\", "." or ","
  // to fit `width` (thousandths of the em of the regular font); a longer word is cut.
  static std::vector<std::string> Wrap(const std::string& text, double width);
  // The text-show operator of one line: "(text)Tj", or a TJ array with -340 per space.
  static std::string MakeTextShow(const std::string& text);
  // The width of a line as drawn, thousandths of the em.
  static double MeasureText(const std::string& text, bool bold);

 private:
  void AddText(const std::string& utf8);
  void Paginate();

  std::vector<CqemReportItem> m_items;
  std::vector<CqemReportLink> m_links;
  std::map<std::string, CqemReportTarget> m_targets;
  std::vector<CqemReportBookmark> m_bookmarks;
  std::string m_title;  // Windows-1252
  bool m_german = false;
};
