// An .ini file as lines: Windows' reading rules on top, edits that keep every other line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::internal {

struct IniEntry {
  std::string key;        // trimmed
  std::string value;      // trimmed; quotes still on
  bool hasValue = false;  // the line had a '='
  std::size_t line = 0;
};

struct IniSection {
  std::string name;
  std::size_t header = 0;         // line of "[name]"
  std::size_t end = 0;            // one past its last line: the next header, or the end of the file
  std::vector<IniEntry> entries;  // comments and blank lines are not entries
};

class IniDocument final {
 public:
  // Lines: "[name]" opens a section; "key=value" (or a bare "key") is an entry; lines starting
  // with ';' are comments; blanks around names and values do not count; lines before the first
  // section belong to none. '\r\n' and '\n' files alike; a UTF-8 byte-order mark is kept.
  static IniDocument Parse(std::string_view text);
  std::string Serialize() const;

  const std::vector<IniSection>& Sections() const { return m_sections; }
  // The first section or entry of that name, any case, blanks around the name not counting
  // (as in the file); null when there is none. The edits below trim names the same way.
  const IniSection* FindSection(std::string_view name) const;
  const IniEntry* FindEntry(const IniSection& section, std::string_view key) const;

  // Edits. Each returns false when it changed nothing; every other line stays as it was.
  // SetValue rewrites an existing entry's line as "key=value" (the file's spelling of key) or
  // adds one after the section's last line, adding the section at the end when missing.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);  // header, entries, comments and all
  // Replaces the section's lines (comments included) by these, adding the section when missing.
  bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using NameIndex = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;

  void Reindex();
  std::string Line(std::string text) const;  // with the file's line end style
  std::size_t AfterLastContent(const IniSection& section) const;
  void AppendSection(std::string_view name, const std::vector<std::string>& lines);

  std::vector<std::string> m_lines;  // as in the file, without '\n' ('\r' kept)
  bool m_crlf = false;
  bool m_finalNewline = true;
  std::vector<IniSection> m_sections;
  NameIndex m_sectionIndex;             // folded name -> first section of that name
  std::vector<NameIndex> m_entryIndex;  // per section: folded key -> first entry
};

}  // namespace platform::internal
