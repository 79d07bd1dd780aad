// GAEB DA 2000 syntax: objects, keys, continuation lines, escapes and the character set.
#include "platform/gaeb/da2000/internal/da2000_syntax.h"

#include <vector>

#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/messages.h"
#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"

namespace platform::gaeb::internal {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Keywords compare without letter case.
bool SameKey(std::string_view a, std::string_view b) { return platform::EqualsNoCase(a, b); }

// The character set the file declares, read from the raw bytes (the key and its value are
// ASCII in every set but UTF-16).
UINT DeclaredCodePage(std::string_view bytes) {
  // Searched with this exact spelling. Without the key the bytes count as Windows-1252.
  const auto at = bytes.find("[Zeichensatz]");
  if (at == std::string_view::npos) return 1252;
  // 13 is the length of "[Zeichensatz]". The slice may be shorter than 8 bytes at the end of the
  // file, and the comparison then simply fails.
  const auto value = bytes.substr(at + 13, 8);
  if (platform::EqualsNoCase(value.substr(0, 3), "OEM")) return 850;
  return 1252;
}

// Turns decimal escapes into characters, so "&#38;" becomes "&". Whatever is not a complete escape
// for a valid character stays in the text as written.
std::string DecodeEscapes(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '&' && i + 2 < value.size() && value[i + 1] == '#') {
      std::size_t j = i + 2;
      char32_t cp = 0;
      // The limit in the condition ends the loop before the number can overflow: the largest value
      // reached is 1114111 * 10 + 9.
      while (j < value.size() && value[j] >= '0' && value[j] <= '9' && cp <= 0x10FFFF)
        cp = cp * 10 + static_cast<char32_t>(value[j++] - '0');
      // Needs at least one digit and the semicolon, and refuses zero and the surrogate range,
      // which are no characters to encode.
      if (j < value.size() && value[j] == ';' && j > i + 2 && cp != 0 && cp <= 0x10FFFF &&
          (cp < 0xD800 || cp > 0xDFFF)) {
        char bytes[4];
        out.append(bytes, platform::EncodeUtf8(cp, bytes));
        // Stands on the semicolon now; the loop's own step moves past it.
        i = j;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return out;
}

// The text is a view into the decoded string in ReadDa2000, so that string must stay unchanged
// while lines are in use.
struct Line {
  std::string_view text;
  std::uint32_t number;
};

}  // namespace

// Decodes the bytes, cuts them into lines and builds the tree with a stack of open objects. The
// first syntax error ends the reading, and the partial tree is released with root.
std::unique_ptr<GaebElement> ReadDa2000(std::string_view bytes, GaebMessageList& messages,
                                        GaebProgress* progress) {
  std::string utf8;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    utf8 = bytes.substr(3);
  } else if (bytes.starts_with("\xFF\xFE")) {
    std::u16string wide;
    // Little-endian UTF-16, low byte first. A single byte left at the end is ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8));
    utf8 = platform::Utf16ToUtf8(wide);
  } else {
    const UINT page = DeclaredCodePage(bytes);
    auto converted = platform::FromCodePage(bytes, page);
    if (!converted) {
      // Bytes Windows-1252 leaves undefined: read as Latin-1 rather than refuse the bill.
      converted = platform::FromCodePage(bytes, 28591);
      messages.Add(Severity::Warning, 0, 0, "the file has bytes outside its character set; read as ISO-8859-1");
    }
    utf8 = std::move(*converted);
  }

  // The lines are collected first so that a value running over several lines can look ahead by
  // index and then move the main loop forward.
  std::vector<Line> lines;
  {
    std::string_view rest = utf8;
    std::uint32_t number = 1;
    while (!rest.empty()) {
      const auto nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back({line, number++});
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }
  auto fail = [&](std::uint32_t line, std::uint32_t column, std::string text) {
    messages.Add(Severity::Error, line, column, std::move(text));
    return nullptr;
  };

  std::unique_ptr<GaebElement> root;
  // The path from the root to the innermost open object. The pointers do not own anything; the
  // tree under root does.
  std::vector<GaebElement*> open;
  bool closed = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (progress && i % 4096 == 0) progress->SetProgress(static_cast<int>(i * 100 / lines.size()));
    const std::string_view raw = lines[i].text;
    const std::uint32_t number = lines[i].number;
    std::size_t indent = 0;
    while (indent < raw.size() && IsBlank(raw[indent])) ++indent;
    std::string_view line = raw.substr(indent);
    const auto column = static_cast<std::uint32_t>(indent + 1);
    // A lone 0x1A is the end-of-file mark of DOS programs.
    if (line.empty() || line == "\x1A") continue;
    if (closed) {
      // The optional counters after #end[GAEB] ("m|n").
      if (line.find_first_not_of("0123456789| ") == std::string_view::npos) continue;
      return fail(number, column, "text after #end[GAEB]");
    }
    if (line.starts_with("#begin[") || line.starts_with("#end[")) {
      const bool begin = line[1] == 'b';
      const auto close = line.find(']');
      if (close == std::string_view::npos) return fail(number, column, "object line without ']'");
      // 7 and 5 are the lengths of "#begin[" and "#end[".
      const auto key = line.substr(begin ? 7 : 5, close - (begin ? 7 : 5));
      if (begin) {
        if (!root) {
          if (!SameKey(key, "GAEB")) return fail(number, column, "the file does not begin with #begin[GAEB]");
          root = std::make_unique<GaebElement>(std::string(key));
          root->SetPosition(number, column);
          open.push_back(root.get());
          continue;
        }
        if (open.empty()) return fail(number, column, "#begin after #end[GAEB]");
        GaebElement* object = open.back()->AppendElement(key);
        object->SetPosition(number, column);
        open.push_back(object);
      } else {
        if (open.empty()) return fail(number, column, "#end[" + std::string(key) + "] without an open object");
        // Letter case does not matter here: #end[lv] closes #begin[LV].
        if (!SameKey(key, open.back()->Name()))
          return fail(number, column, "#end[" + std::string(key) + "] does not close #begin[" + open.back()->Name() + "]");
        open.pop_back();
        if (open.empty()) closed = true;
      }
      continue;
    }
    // Past this check root exists and is not closed, so the stack has an entry and open.back()
    // below is valid.
    if (!root) return fail(number, column, "the file does not begin with #begin[GAEB]");
    if (line.front() != '[') return fail(number, column, "text outside a key");
    const auto keyEnd = line.find(']');
    if (keyEnd == std::string_view::npos || keyEnd == 1) return fail(number, column, "key without ']'");
    const auto key = line.substr(1, keyEnd - 1);
    // The column where the value starts, counted in the raw line. For "  [Bez]abc" it is 2 + 4 + 1
    // = 7. Continuation lines lose at most that many leading blanks, so deeper indentation remains
    // part of the text.
    const std::size_t textColumn = indent + keyEnd + 1;
    std::string value;
    std::string_view first = line.substr(keyEnd + 1);
    auto endAt = first.find("[end]");
    if (endAt != std::string_view::npos) {
      value = first.substr(0, endAt);
    } else {
      value = first;
      std::size_t j = i + 1;
      // Until [end] is found, lines belong to the value even if they begin with '[' or '#'.
      for (; j < lines.size(); ++j) {
        std::string_view next = lines[j].text;
        std::size_t cut = 0;
        while (cut < next.size() && cut < textColumn && IsBlank(next[cut])) ++cut;
        next.remove_prefix(cut);
        const auto end = next.find("[end]");
        value += '\n';
        value += next.substr(0, end);
        if (end != std::string_view::npos) break;
      }
      if (j >= lines.size()) return fail(number, column, "[" + std::string(key) + "] has no [end]");
      // Continues behind the line that holds [end].
      i = j;
    }
    if (value.empty()) continue;  // an empty value counts as missing
    GaebElement* element = open.back()->AppendElement(key);
    element->SetPosition(number, column);
    // Escapes are decoded after the end has been found, so a value containing "&#91;end]" is not
    // cut short.
    element->AppendText(DecodeEscapes(value));
  }
  if (!root) return fail(1, 1, "the file does not begin with #begin[GAEB]");
  if (!open.empty())
    return fail(lines.empty() ? 1 : lines.back().number, 1, "end of file inside #begin[" + open.back()->Name() + "]");
  if (progress) progress->SetProgress(100);
  return root;
}

namespace {

std::string Escaped1252(std::string_view utf8) {
  std::string out;
  const std::u16string wide = platform::Utf8ToUtf16(utf8);
  std::string piece;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    // Joins a surrogate pair into one character so that it gets one escape: D83D DE00 gives
    // U+1F600 and is written as "&#128512;".
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    char bytes[4];
    const std::string_view one(bytes, platform::EncodeUtf8(cp, bytes));
    // The ampersand is escaped although the code page has it. Otherwise a text that happens to
    // read "&#65;" would come back as "A".
    const auto mapped = cp == '&' ? std::nullopt : platform::ToCodePage(one, 1252);
    if (mapped && cp != '&') out += *mapped;
    else out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
  }
  return out;
}

void WriteNode(const GaebElement& e, int depth, std::string& out) {
  const std::string pad(static_cast<std::size_t>(depth), ' ');
  // An element without any children is written as an empty object; one holding just text becomes a
  // key.
  const bool object = e.FirstElement() != nullptr || e.Children().empty();
  if (!object) {
    const std::string head = pad + "[" + Escaped1252(e.Name()) + "]";
    std::string value = Escaped1252(e.Text());
    // "[end]" inside a value would end it early.
    for (std::size_t at; (at = value.find("[end]")) != std::string::npos;) value.replace(at, 1, "&#91;");
    out += head;
    std::size_t start = 0;
    for (;;) {
      const auto nl = value.find('\n', start);
      out.append(value, start, nl == std::string::npos ? std::string::npos : nl - start);
      if (nl == std::string::npos) break;
      out += "\r\n";
      // Indents by the width of the padding and the key, which is exactly what ReadDa2000 takes
      // off again. A key [Bez] at depth 1 gives 6 blanks.
      out.append(head.size(), ' ');
      start = nl + 1;
    }
    out += "[end]\r\n";
    return;
  }
  out += pad + "#begin[" + e.Name() + "]\r\n";
  for (const auto& child : e.Children())
    if (child->IsElement()) WriteNode(*child, depth + 1, out);
  out += pad + "#end[" + e.Name() + "]\r\n";
}

}  // namespace

// The root starts at depth 0, and each level below is indented by one more blank.
std::string WriteDa2000(const GaebElement& root) {
  std::string out;
  WriteNode(root, 0, out);
  return out;
}

}  // namespace platform::gaeb::internal
