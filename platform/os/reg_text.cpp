// Reads and writes the .reg text format the hives are stored in.
#include "platform/os/internal/reg_text.h"

#include <cstdio>

#include "platform/os/internal/name_fold.h"
#include "platform/os/internal/utf16_convert.h"
#include "platform/os/registry.h"

namespace platform::internal {
namespace {

// Turns .reg text into a list of sections with typed values and writes keys and values back in the
// same format. ParseRegText strips a byte order mark, converts UTF-16 to UTF-8 and runs a Parser,
// which takes the header first and then goes line by line, adding each value to the latest
// section. The Parser stops at the first bad line and records its number and a message.
// NormaliseValueData fixes the stored form of text, and the Append functions choose between
// quoted, dword and hex spellings by type and content.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && NamesEqual(s.substr(0, prefix.size()), prefix);
}

// -1 marks a character that is no hex digit, so callers test for < 0 before they shift the result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The canonical spelling of a root key name, or empty for a root this registry does not have.
std::string_view CanonicalRoot(std::string_view name) {
  if (NamesEqual(name, kMachineRootName) || NamesEqual(name, "HKLM")) return kMachineRootName;
  if (NamesEqual(name, kUserRootName) || NamesEqual(name, "HKCU")) return kUserRootName;
  if (NamesEqual(name, kClassesRootName) || NamesEqual(name, "HKCR")) return kClassesRootName;
  return {};
}

// Keeps a cursor into the text and the current line; both are views, so the text passed in must
// outlive Run. ParseHex also calls NextLine for continued data, so the line number in an error is
// that of the last line read, not the one where the value began.
class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  RegTextParse Run() {
    bool header = false;
    while (NextLine()) {
      const std::string_view line = Trim(m_line);
      if (line.empty() || line.front() == ';') continue;
      // The first line that is neither blank nor a comment must be the header: it decides how text
      // in hex() is decoded further down.
      if (!header) {
        if (line == "REGEDIT4") {
          m_unicode = false;
        } else if (line != kRegHeaderV5) {
          return Fail("missing \"" + std::string(kRegHeaderV5) + "\" or \"REGEDIT4\" header");
        }
        header = true;
        continue;
      }
      const bool ok = line.front() == '[' ? ParseSection(line)
                      : (line.front() == '"' || line.front() == '@')
                          ? ParseValue(line)
                          : Error("neither a [key] nor a \"name\"=value line");
      if (!ok) return std::move(m_result);
    }
    return std::move(m_result);
  }

 private:
  bool NextLine() {
    if (m_pos >= m_text.size()) return false;
    const auto end = m_text.find('\n', m_pos);
    const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
    m_line = m_text.substr(m_pos, stop - m_pos);
    // Steps over the '\n'; after a last line without one this is size + 1, which is why the end
    // test uses >=. A final '\n' gives no extra empty line.
    m_pos = stop + 1;
    ++m_lineNumber;
    return true;
  }

  bool Error(std::string message) {
    m_result.errorLine = m_lineNumber;
    m_result.error = std::move(message);
    return false;
  }
  RegTextParse Fail(std::string message) {
    Error(std::move(message));
    return std::move(m_result);
  }

  bool ParseSection(std::string_view line) {
    // The last ']' closes the line, so a key name may contain one: "[HKCU\a]b]" gives the key
    // "a]b".
    const auto close = line.rfind(']');
    if (close != line.size() - 1) return Error("a key line ends with ']'");
    std::string_view inner = line.substr(1, close - 1);
    RegTextSection section;
    if (!inner.empty() && inner.front() == '-') {
      section.remove = true;
      inner.remove_prefix(1);
    }
    // One trailing '\' is dropped before splitting, so "HKCU\Software\" has two parts; a second
    // one leaves an empty part and is an error.
    if (!inner.empty() && inner.back() == '\\') inner.remove_suffix(1);
    std::size_t start = 0;
    bool first = true;
    for (;;) {
      const auto slash = inner.find('\\', start);
      const std::string_view part = inner.substr(
          start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      if (part.empty()) return Error("empty key name in the key path");
      if (first) {
        section.root = CanonicalRoot(part);
        if (section.root.empty()) return Error("unknown root key \"" + std::string(part) + "\"");
        first = false;
      } else {
        section.path.emplace_back(part);
      }
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    // The root is the first part and never enters path, so an empty path means the section names
    // the root itself.
    if (section.remove && section.path.empty()) return Error("a root key cannot be deleted");
    m_result.sections.push_back(std::move(section));
    return true;
  }

  // Reads a quoted string starting at s[pos] == '"'; pos ends after the closing quote.
  bool Quoted(std::string_view s, std::size_t& pos, std::string& out) {
    ++pos;
    while (pos < s.size()) {
      const char c = s[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      if (c == '\\' && pos + 1 < s.size()) {
        const char next = s[pos + 1];
        if (next != '\\' && next != '"') out.push_back('\\');  // not an escape: kept as written
        out.push_back(next);
        pos += 2;
        continue;
      }
      out.push_back(c);
      ++pos;
    }
    return Error("unterminated quoted string");
  }

  bool ParseValue(std::string_view line) {
    if (m_result.sections.empty()) return Error("a value before the first [key]");
    RegTextValue value;
    std::size_t pos = 0;
    if (line.front() == '@') {
      pos = 1;
    } else if (!Quoted(line, pos, value.name)) {
      return false;
    }
    std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest.front() != '=') return Error("'=' expected after the value name");
    rest = Trim(rest.substr(1));
    if (rest == "-") {
      value.remove = true;
    } else if (!rest.empty() && rest.front() == '"') {
      std::size_t at = 0;
      if (!Quoted(rest, at, value.data)) return false;
      if (!Trim(rest.substr(at)).empty()) return Error("text after the closing quote");
      value.type = REG_SZ;
    } else if (StartsWithNoCase(rest, "dword:")) {
      const std::string_view digits = rest.substr(6);
      // Eight digits fill 32 bits exactly, so the shifts below lose nothing.
      if (digits.empty() || digits.size() > 8) return Error("dword: takes 1 to 8 hex digits");
      DWORD number = 0;
      for (char c : digits) {
        if (HexDigit(c) < 0) return Error("dword: takes 1 to 8 hex digits");
        number = number << 4 | static_cast<DWORD>(HexDigit(c));
      }
      // Stored little-endian, lowest byte first: dword:00000102 becomes 02 01 00 00.
      for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<char>(number >> (8 * i)));
      value.type = REG_DWORD;
    } else if (StartsWithNoCase(rest, "hex")) {
      if (!ParseHex(rest.substr(3), value)) return false;
    } else {
      return Error("unknown value form");
    }
    if (!value.remove && !NormaliseValueData(value.type, value.data))
      return Error("text value is not valid UTF-8");
    m_result.sections.back().values.push_back(std::move(value));
    return true;
  }

  // After "hex": ":" or "(t):", then comma-separated bytes, continued on following lines by '\'.
  bool ParseHex(std::string_view rest, RegTextValue& value) {
    value.type = REG_BINARY;
    if (!rest.empty() && rest.front() == '(') {
      const auto close = rest.find(')');
      if (close == std::string_view::npos || close == 1) return Error("hex(type) expected");
      DWORD type = 0;
      for (char c : rest.substr(1, close - 1)) {
        // Tested before the shift: a type above 0x0FFFFFFF already uses its top four bits, and one
        // more digit would push them out.
        if (HexDigit(c) < 0 || type > 0x0FFFFFFF) return Error("hex(type) expected");
        type = type << 4 | static_cast<DWORD>(HexDigit(c));
      }
      value.type = type;
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return Error("':' expected after hex");
    std::string list(rest.substr(1));
    // Joins continued lines before any byte is read. Each round cuts the '\' and appends the next
    // line without its indent: "01,\" followed by "  02" becomes "01,02".
    while (!Trim(list).empty() && Trim(list).back() == '\\') {
      list = std::string(Trim(list));
      list.pop_back();
      if (!NextLine()) return Error("hex data continued past the end of the file");
      list += Trim(m_line);
    }
    std::string bytes;
    std::string_view items = Trim(list);
    while (!items.empty()) {
      const auto comma = items.find(',');
      const std::string_view item = Trim(items.substr(0, comma));
      if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0)
        return Error("hex bytes are two hex digits separated by commas");
      bytes.push_back(static_cast<char>(HexDigit(item[0]) << 4 | HexDigit(item[1])));
      if (comma == std::string_view::npos) break;
      items.remove_prefix(comma + 1);
      // Checked here since the loop would otherwise end quietly on "01,"; an empty list after
      // "hex:" is accepted and gives no bytes.
      if (Trim(items).empty()) return Error("hex data ends with a comma");
    }
    // Text is held as UTF-8, so the UTF-16 bytes 41 00 0a 00 become 41 0a. Other types, and all of
    // REGEDIT4, keep their bytes.
    if (m_unicode && IsTextType(value.type)) {
      if (bytes.size() % 2) return Error("UTF-16 text has an odd number of bytes");
      std::string text;
      if (!Utf16ToUtf8(Utf16FromLeBytes(bytes), text))
        return Error("text value is not valid UTF-16");
      bytes = std::move(text);
    }
    value.data = std::move(bytes);
    return true;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  std::string_view m_line;
  std::size_t m_lineNumber = 0;
  bool m_unicode = true;  // version 5.00 text types in hex() are UTF-16LE; REGEDIT4's are ANSI
  RegTextParse m_result;
};

void AppendEscaped(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// regedit's layout: lines of at most 80 columns, continued by "\" and a two-space indent.
void AppendHex(std::string& out, std::size_t column, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    column += 2;
    // No comma after the last byte: ParseHex refuses one.
    if (i + 1 == bytes.size()) break;
    out.push_back(',');
    ++column;
    if (column > 76) {  // the next "xx," and the '\' would pass column 80
      out += "\\\n  ";
      column = 2;
    }
  }
  out.push_back('\n');
}

}  // namespace

RegTextParse ParseRegText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::string text;
    if (bytes.size() % 2 || !Utf16ToUtf8(Utf16FromLeBytes(bytes.substr(2)), text)) {
      RegTextParse bad;
      bad.errorLine = 1;
      bad.error = "the file is not valid UTF-16";
      return bad;
    }
    return Parser(text).Run();
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return Parser(bytes).Run();
}

// Gives REG_SZ and REG_EXPAND_SZ one stored form: cut at the first NUL, checked, then ended by
// exactly one NUL. "ab\0cd" becomes "ab\0" and empty data a single NUL, so such a value is never
// empty. REG_MULTI_SZ is only checked, its NULs being separators; other types pass untouched.
// False means invalid UTF-8, and data may then already be cut.
bool NormaliseValueData(DWORD type, std::string& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const auto nul = data.find('\0');
    if (nul != std::string::npos) data.resize(nul);
    if (!IsValidUtf8(data)) return false;
    data.push_back('\0');
    return true;
  }
  return type != REG_MULTI_SZ || IsValidUtf8(data);
}

void AppendRegKeyLine(std::string& out, std::string_view fullPath) {
  out.push_back('[');
  out += fullPath;
  out += "]\n";
}

void AppendRegValueLine(std::string& out, std::string_view name, DWORD type,
                        std::string_view data) {
  const std::size_t lineStart = out.size();
  if (name.empty()) {
    out.push_back('@');
  } else {
    AppendEscaped(out, name);
  }
  out.push_back('=');
  // Quotes are used only when the first NUL, CR or LF is the closing NUL, so the value fits on one
  // line; the explicit length 3 keeps the leading NUL in the search set.
  if (type == REG_SZ && !data.empty() && data.back() == '\0' &&
      data.find_first_of(std::string_view("\0\r\n", 3)) == data.size() - 1) {
    AppendEscaped(out, data.substr(0, data.size() - 1));
    out.push_back('\n');
    return;
  }
  // A REG_DWORD of another size cannot be written as dword: and goes out as hex(4) with its bytes.
  if (type == REG_DWORD && data.size() == 4) {
    DWORD number = 0;
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(data[i]);
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x\n", number);
    out += digits;
    return;
  }
  std::string converted;
  if (IsTextType(type)) {
    // A text value that "..." cannot carry (line breaks, embedded NULs) goes out as hex(1).
    std::u16string units;
    // data then views converted, which is therefore declared outside this block and lives until
    // AppendHex has run.
    if (Utf8ToUtf16(data, units)) {
      converted = Utf16ToLeBytes(units);
      data = converted;
    }
  }
  if (type == REG_BINARY) {
    out += "hex:";
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
    out += prefix;
  }
  AppendHex(out, out.size() - lineStart, data);
}

}  // namespace platform::internal
