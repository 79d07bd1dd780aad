// CqemCSV: the table viewer's data, a text-extraction file (one line of comma-separated values
// per text run: page, x, y, width, "font", size, length, "text") read whole and grouped into
// pages one LoadNextPage call at a time, each page's runs in reading order (y, then x, equal
// keys in the order of the file); with the font names of the data, of each page, and those the
// user wants to see.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QSizeF>

class QPaintDevice;
class QPainter;
class QRect;

struct CqemCSVItem {
  int page = 0;
  int x = 0;  // left edge in points
  int y = 0;  // bottom edge in points, upwards
  float width = 0;
  float fontSize = 0;
  int length = 0;
  std::string text;
  std::string font;
  // Filled by the layout.
  float left = 0, right = 0, top = 0, bottom = 0;
};

struct CqemCSVPage {
  std::vector<CqemCSVItem> items;  // reading order
  float referenceFontSize = 0;
  std::vector<std::string> fonts;  // in order of first appearance
  int maxY = 0;
};

class CqemCSV final {
 public:
  // The process's one model: its layout settings outlive each load.
  static CqemCSV& Instance();

  CqemCSV() = default;
  CqemCSV(const CqemCSV&) = delete;
  CqemCSV& operator=(const CqemCSV&) = delete;

  // Reads the whole file; false for an empty path, a file that cannot be read, or an empty one.
  bool Init(const std::string& path);
  // Stores the next page, starting at byte pos (below 0 counts as 0). True while more may
  // follow (pos then points at the next page's first line); false once the last page is stored
  // (pos 0, complete). Data that hold no further run also end the load, with the pages found.
  // A set stop flag ends the call at the next line: false, nothing stored, not complete.
  bool LoadNextPage(std::int64_t& pos, const std::atomic<bool>* stop = nullptr);
  // Drops the pages (raw data and font lists stay).
  void Release();
  void SetSwap(bool swap) noexcept { m_bSwap = swap; }
  // The fonts of page (from 1); all fonts of the data for a page outside 1..page count.
  std::vector<std::string> GetPageFonts(int page) const;
  void SetSelectedFonts(std::vector<std::string> fonts) { m_selected = std::move(fonts); }
  bool IsFontSelected(const std::string& font) const;

  // One line of the file as a run; false when it is none (page, x, y, font or size missing).
  static bool ParseLine(std::string_view line, bool swap, CqemCSVItem& item);
  // Digits, '.' and '-' of the field read as a decimal number; 0 when none are left.
  static double ParseNumber(std::string_view field);

  const std::vector<CqemCSVPage>& Pages() const noexcept { return m_pages; }
  int PageCount() const noexcept { return static_cast<int>(m_pages.size()); }
  const std::vector<std::string>& Fonts() const noexcept { return m_fonts; }
  // Both may be read by another thread while a load runs.
  bool IsComplete() const noexcept { return m_bComplete; }
  int PagesDone() const noexcept { return m_nPagesDone; }

  // Layout (csv_layout.cpp): lays out every page, measuring the fixed-pitch font on dc; the
  // size of the page image every page fits (0 x 0 for a null dc).
  QSizeF Layout(QPaintDevice* dc);
  // Page (from 1; outside the pages: 1) drawn into rect, white with a frame; runs of unselected
  // fonts are left out. rect's bottom is the page image height.
  void DrawPage(QPainter& painter, const QRect& rect, int page) const;
  // "Größer" (step not 0) or "Kleiner" (0): both scales by 0.05 while below 4.0 / above 1.0.
  void StepScale(float step) noexcept;
  float GetTextSize() const noexcept { return m_fTextSize; }
  // A run's size in tenths of a point against the page's reference size.
  float PointSize(float fontSize, float reference) const noexcept;

  // Layout settings.
  float m_fLeftMargin = 40.0f;
  float m_fTopMargin = 40.0f;
  float m_fTextSize = 90.0f;  // tenths of a point
  float m_fScaleX = 2.4f;
  float m_fScaleY = 1.8f;
  std::string m_strFontFace = "Courier New";

 private:
  void StorePage();
  void NoteFont(const std::string& font);

  std::vector<CqemCSVPage> m_pages;
  std::vector<std::string> m_fonts;
  std::vector<std::string> m_selected;
  std::string m_path;
  std::atomic<bool> m_bComplete = false;
  bool m_bSwap = false;
  std::atomic<int> m_nPagesDone = 0;
  int m_nCurrentPage = 1;
  std::string m_data;
  CqemCSVPage m_building;
};
