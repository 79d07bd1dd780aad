// The report's fixed binary parts (ICC profiles, palettes, images, font programs) by include
// name, their property texts by number, and the metrics of the two embedded fonts.
//
// The bytes are made at build time (report/parts/make_report_parts.py) and compiled into the
// module; CqemReportParts copies them once, when the module starts.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>

struct CqemReportPartBytes {
  const char* name;
  const unsigned char* bytes;
  std::size_t size;
};

struct CqemReportPartProperty {
  unsigned number;
  const char* text;
};

// The descriptor values of an embedded font program, in thousandths of the em, and its Widths
// for the codes 32 to 255 of WinAnsiEncoding (0 where the program has no glyph).
struct CqemReportFontMetrics {
  const char* fontName;
  int ascent;
  int descent;
  int capHeight;
  int xHeight;
  int weight;
  int bbox[4];
  int widths[224];
};

// The generated tables.
std::span<const CqemReportPartBytes> CqemReportPartTable() noexcept;
std::span<const CqemReportPartProperty> CqemReportPropertyTable() noexcept;
const CqemReportFontMetrics& CqemReportFont(bool bold) noexcept;

class CqemReportParts final {
 public:
  // Copies every part; a second call loads them again.
  void Load();
  // The part's bytes; empty for an unknown name.
  const std::string& Get(const std::string& name) const;
  // The named element ("Width", "Height", "Length1") of property text `number`; empty when
  // the text or the element is missing.
  static std::string GetPartProperty(unsigned number, const char* element);

 private:
  std::map<std::string, std::string> m_parts;
};
