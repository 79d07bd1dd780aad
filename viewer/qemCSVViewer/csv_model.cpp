/*
 * Turns the bytes of a table file into sorted pages in two stages: Init reads the file into
 * m_data, then repeated LoadNextPage calls with the same pos cut off one page each. A call splits
 * the lines, lets ParseLine judge them, gathers the runs in m_building and has StorePage sort and
 * append it. The font lists grow along the way, so they cover the whole data only after the last
 * call.
 */
#include "viewer/qemCSVViewer/csv_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/os/number_text.h"
#include "viewer/qemCSVViewer/trace_log.h"

namespace {

// The linear search keeps the names in order of first appearance, which a set would lose.
void AddOnce(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

CqemCSV& CqemCSV::Instance() {
  static CqemCSV model;
  return model;
}

bool CqemCSV::Init(const std::string& path) {
  m_pages.clear();
  m_data.clear();
  m_bComplete = false;
  m_nPagesDone = 0;
  if (path.empty()) return false;
  m_path = path;
  // Binary mode leaves the line breaks untouched, so LoadNextPage has to handle both '\r' and '\n'
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  m_building = CqemCSVPage();
  m_nCurrentPage = 1;
  m_fonts.clear();
  m_selected.clear();
  return !m_data.empty();
}

void CqemCSV::Release() {
  m_pages.clear();
  m_bComplete = false;
  m_nPagesDone = 0;
}

std::vector<std::string> CqemCSV::GetPageFonts(int page) const {
  if (page < 1 || page > PageCount()) return m_fonts;
  return m_pages[static_cast<std::size_t>(page - 1)].fonts;
}

bool CqemCSV::IsFontSelected(const std::string& font) const {
  return std::find(m_selected.begin(), m_selected.end(), font) != m_selected.end();
}

// Other characters are dropped before the conversion, so " 12 pt" gives 12, but digits they parted
// are joined: "1e3" is read as 13.
double CqemCSV::ParseNumber(std::string_view field) {
  std::string kept;
  for (char c : field)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') kept += c;
  // The producer writes a point whatever the locale; so is it read.
  return kept.empty() ? 0.0 : platform::ParseNumberPrefix(kept.c_str());
}

bool CqemCSV::ParseLine(std::string_view line, bool swap, CqemCSVItem& item) {
  item = CqemCSVItem();
  if (line.empty()) return false;
  // Tells a missing field from one whose value is 0, which the item alone cannot show.
  bool present[8] = {};
  std::size_t at = 0;
  // A position of size() still stands for one empty last field; size() + 1 means no field is left
  // and ends the loop before substr could throw. For "3," the comma at 1 gives at = 2, field 1 is
  // empty, and at becomes 3.
  for (int field = 0; field < 8 && at <= line.size(); ++field) {
    std::string_view value;
    // The font and the text are quoted because they may hold commas; searching for the comma only
    // behind the closing quote keeps such a value in one piece.
    if (field == 4 || field == 7) {
      // Quoted: up to the next quote; the next field begins behind the following comma.
      const std::size_t open = line.find('"', at);
      if (open == std::string_view::npos) break;
      const std::size_t close = line.find('"', open + 1);
      value = line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
      const std::size_t comma = close == std::string_view::npos ? std::string_view::npos : line.find(',', close + 1);
      at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
    } else {
      const std::size_t comma = line.find(',', at);
      value = line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
      at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
    }
    if (value.empty()) continue;
    present[field] = true;
    switch (field) {
      case 0: item.page = static_cast<int>(ParseNumber(value)); break;
      case 1: (swap ? item.y : item.x) = static_cast<int>(ParseNumber(value)); break;
      case 2: (swap ? item.x : item.y) = static_cast<int>(ParseNumber(value)); break;
      case 3: item.width = static_cast<float>(ParseNumber(value)); break;
      case 4: item.font = std::string(value); break;
      case 5: item.fontSize = static_cast<float>(ParseNumber(value)); break;
      case 6: item.length = static_cast<int>(ParseNumber(value)); break;
      case 7: item.text = std::string(value); break;
      default: break;
    }
  }
  // A negative size loses its sign and its fraction: -12.7 becomes 12, while -0.5 becomes 0.
  if (item.fontSize <= 0) item.fontSize = static_cast<float>(std::abs(static_cast<int>(item.fontSize)));
  // Width, length and text may be missing; they then keep their defaults and the line still counts
  // as a run.
  return present[0] && present[1] && present[2] && present[4] && present[5];
}

void CqemCSV::NoteFont(const std::string& font) {
  AddOnce(m_fonts, font);
  // Every font of the data starts out shown.
  AddOnce(m_selected, font);
}

void CqemCSV::StorePage() {
  // Reading order: y, then x, ascending; runs with equal keys keep the order of the file.
  std::stable_sort(m_building.items.begin(), m_building.items.end(), [](const CqemCSVItem& a, const CqemCSVItem& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  m_pages.push_back(std::move(m_building));
  // A moved-from page keeps its maxY and has unspecified lists, so the next page must start from a
  // fresh one.
  m_building = CqemCSVPage();
  ++m_nPagesDone;
}

// A page is a stretch of consecutive runs with one page number: the numbers 1, 1, 2, 1 give three
// pages, stored by three calls. Positions in m_pages therefore need not match the numbers in the
// file.
bool CqemCSV::LoadNextPage(std::int64_t& pos, const std::atomic<bool>* stop) {
  qem::viewer::TableTrace::Report("qemCSV", "LoadNextPage()");
  bool first = true;
  bool pending = false;
  const std::size_t size = m_data.size();
  std::size_t lineStart = static_cast<std::size_t>(std::max<std::int64_t>(pos, 0));
  std::string line;
  for (std::size_t i = lineStart; i < size; ++i) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      // The half-gathered page is dropped and pos stays as it was, so none of its runs can slip
      // into a later page.
      m_building = CqemCSVPage();
      return false;
    }
    const char c = m_data[i];
    const bool breakChar = c == '\r' || c == '\n';
    // The last byte ends a line too, so a file without a final line break keeps its last run.
    const bool last = i + 1 == size;
    if (!breakChar) line += c;
    if (!breakChar && !last) continue;
    const std::size_t start = lineStart;
    lineStart = i + 1;
    // "\r\n" ends a line twice; the second time the line is empty and is skipped here.
    if (line.empty()) continue;
    CqemCSVItem item;
    const bool isRun = ParseLine(line, m_bSwap, item);
    line.clear();
    if (!isRun) continue;
    // The first run of a call sets the page number, whatever it is, so numbering may start
    // anywhere and have gaps.
    if (item.page == m_nCurrentPage || first) {
      AddOnce(m_building.fonts, item.font);
      m_building.maxY = std::max(m_building.maxY, item.y);
      m_nCurrentPage = item.page;
      NoteFont(item.font);
      m_building.items.push_back(std::move(item));
      pending = true;
      first = false;
      continue;
    }
    // A run of another page: this page is done, and the next call reads the line again.
    NoteFont(item.font);
    StorePage();
    m_nCurrentPage = item.page;
    // lineStart already points behind this line; start still points at it, so its run is not lost.
    pos = static_cast<std::int64_t>(start);
    return true;
  }
  if (pending) StorePage();
  // The end of the data, also when it held no further run: the load is complete.
  pos = 0;
  // Set after the last StorePage, so a reader that sees it true finds every page stored.
  m_bComplete = true;
  return false;
}
