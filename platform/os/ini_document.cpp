// .ini lines, Windows' reading rules, and edits that leave the rest of the file alone.
#include "platform/os/internal/ini_document.h"

#include "platform/os/internal/name_fold.h"

namespace platform::internal {
namespace {

// Keeps an .ini file as its raw lines plus an index of sections and entries derived from them.
// Parse splits the text and builds the index, lookups go through the index, and edits change the
// lines and then rebuild it. Serialize joins the lines again, so comments, blank lines and spacing
// that no edit touched come out as they were read. Pointers from FindSection and FindEntry hold
// only until the next rebuild.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto newline = text.find('\n', pos);
    if (newline == std::string_view::npos) {
      doc.m_lines.emplace_back(text.substr(pos));
      // Remembered so that "a\nb" is not written back as "a\nb\n".
      doc.m_finalNewline = false;
      break;
    }
    doc.m_lines.emplace_back(text.substr(pos, newline - pos));
    pos = newline + 1;
  }
  // The first line decides for the whole document. Each '\r' stays in its stored line, so a file
  // with mixed endings keeps them, and only newly written lines follow this flag.
  doc.m_crlf = !doc.m_lines.empty() && !doc.m_lines[0].empty() && doc.m_lines[0].back() == '\r';
  doc.Reindex();
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    out += m_lines[i];
    if (i + 1 < m_lines.size() || m_finalNewline) out.push_back('\n');
  }
  return out;
}

void IniDocument::Reindex() {
  m_sections.clear();
  m_sectionIndex.clear();
  m_entryIndex.clear();
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    std::string_view line = m_lines[i];
    // Only the view skips the byte order mark; the stored line keeps it for Serialize.
    if (i == 0 && line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // The last ']' closes the name, so "[a]b]" is section "a]b"; without one, "[Trail" still
      // names "Trail".
      const auto close = line.rfind(']');
      const std::string_view name =
          Trim(close == std::string_view::npos || close == 0 ? line.substr(1)
                                                             : line.substr(1, close - 1));
      if (!m_sections.empty()) m_sections.back().end = i;
      // The end is exclusive and provisionally the end of the file, until the next header moves it
      // back. m_entryIndex grows in step, one map for each section.
      m_sections.push_back(IniSection{std::string(name), i, m_lines.size(), {}});
      m_entryIndex.emplace_back();
      m_sectionIndex.emplace(FoldName(name), m_sections.size() - 1);  // keeps the first
      continue;
    }
    if (m_sections.empty()) continue;  // before any section: no entry of anything
    IniEntry entry;
    entry.line = i;
    // The first '=' splits the line: "a = b = c" gives key "a" and value "b = c". A line without
    // one is all key, with hasValue left unset.
    const auto equals = line.find('=');
    entry.key = Trim(line.substr(0, equals));
    if (equals != std::string_view::npos) {
      entry.hasValue = true;
      entry.value = Trim(line.substr(equals + 1));
    }
    // The entry's position is taken before the push below. emplace ignores a key already present,
    // so the first of duplicate keys answers lookups.
    m_entryIndex.back().emplace(FoldName(entry.key), m_sections.back().entries.size());
    m_sections.back().entries.push_back(std::move(entry));
  }
}

// Callers' names are trimmed like the file's, so "Trail " finds and rewrites [Trail].
const IniSection* IniDocument::FindSection(std::string_view name) const {
  const auto it = m_sectionIndex.find(FoldName(Trim(name)));
  return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const IniEntry* IniDocument::FindEntry(const IniSection& section, std::string_view key) const {
  // The section's position in m_sections selects its key map, so the reference must come from this
  // document's own list; a copy would give a meaningless index.
  const auto& index = m_entryIndex[static_cast<std::size_t>(&section - m_sections.data())];
  const auto it = index.find(FoldName(Trim(key)));
  return it == index.end() ? nullptr : &section.entries[it->second];
}

std::string IniDocument::Line(std::string text) const {
  // Serialize adds only '\n', so a CRLF document needs its '\r' in the line itself.
  if (m_crlf) text.push_back('\r');
  return text;
}

std::size_t IniDocument::AfterLastContent(const IniSection& section) const {
  std::size_t at = section.end;
  while (at > section.header + 1 && Trim(m_lines[at - 1]).empty()) --at;
  return at;
}

// Leaves the index stale; callers run Reindex afterwards.
void IniDocument::AppendSection(std::string_view name, const std::vector<std::string>& lines) {
  if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.push_back(Line(""));
  m_lines.push_back(Line("[" + std::string(Trim(name)) + "]"));
  for (const std::string& line : lines) m_lines.push_back(Line(line));
  m_finalNewline = true;
}

// Answers whether the document changed; false means the line already read exactly so.
bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const IniSection* found = FindSection(section);
  const std::string text = std::string(Trim(key)) + "=" + std::string(value);
  if (!found) {
    AppendSection(section, {text});
  } else if (const IniEntry* entry = FindEntry(*found, key)) {
    std::string& line = m_lines[entry->line];
    // Keeps the file's spelling of the key, but not its spacing: setting "Name = 1" to 1 writes
    // "Name=1" and counts as a change.
    const std::string replacement = Line(entry->key + "=" + std::string(value));
    if (line == replacement) return false;
    line = replacement;
  } else {
    const std::size_t at = AfterLastContent(*found);
    if (at == m_lines.size()) m_finalNewline = true;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Line(text));
  }
  Reindex();
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const IniSection* found = FindSection(section);
  const IniEntry* entry = found ? FindEntry(*found, key) : nullptr;
  if (!entry) return false;
  // Later line numbers shift by one, hence the Reindex.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(entry->line));
  Reindex();
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  const IniSection* found = FindSection(section);
  if (!found) return false;
  // Takes the comments and trailing blank lines up to the next header along.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(found->header),
                m_lines.begin() + static_cast<std::ptrdiff_t>(found->end));
  Reindex();
  return true;
}

bool IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
  const IniSection* found = FindSection(section);
  if (!found) {
    AppendSection(section, lines);
  } else {
    // The header line and the blank lines after the content stay; everything between, comments
    // included, gives way to the new lines.
    const std::size_t first = found->header + 1;
    const std::size_t last = AfterLastContent(*found);
    if (last == m_lines.size()) m_finalNewline = true;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(last));
    std::vector<std::string> added;
    for (const std::string& line : lines) added.push_back(Line(line));
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(first), added.begin(),
                   added.end());
  }
  Reindex();
  return true;
}

}  // namespace platform::internal
