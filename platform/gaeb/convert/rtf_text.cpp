// The RTF subset of DA 2000 texts: read into pieces, and written back.
#include "platform/gaeb/convert/internal/rtf_text.h"

#include <cctype>

#include "platform/os/text.h"

namespace platform::gaeb::internal {

namespace {

// Destinations whose text is no part of the bill's text.
bool SkippedDestination(std::string_view word) {
  return word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
         word == "pict" || word == "header" || word == "footer" || word == "generator";
}

// Scans the text once, left to right. Put adds each character to the current piece, Bookmark
// decides which part of which piece that is, and Flush closes a piece. Run moves the result out,
// so an object serves for one call.
class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : m_rtf(rtf) {}

  std::vector<TextPiece> Run() {
    // Keeps the skip state of the enclosing group, so that a closing brace brings it back and text
    // after a skipped font table is read again.
    struct Group {
      bool skip;
    };
    std::vector<Group> groups;
    bool skip = false;
    std::size_t i = 0;
    while (i < m_rtf.size()) {
      const char c = m_rtf[i];
      if (c == '{') {
        groups.push_back({skip});
        ++i;
        // {\*\bkmkstart NAME} and {\*\bkmkend NAME}
        const std::string_view rest = m_rtf.substr(i);
        // Bookmark groups are taken whole here. Left to the code below, their \* would set skip
        // and the name would be lost.
        for (std::string_view kind : {"\\*\\bkmkstart ", "\\*\\bkmkend "}) {
          if (!rest.starts_with(kind)) continue;
          const auto close = rest.find('}');
          if (close == std::string_view::npos) break;
          Bookmark(kind.find("start") != std::string_view::npos, Trim(rest.substr(kind.size(), close - kind.size())));
          // Steps behind the closing brace, which the '}' branch then does not see, so the group
          // is popped here too. For {\*\bkmkstart TA1} the brace is at 16 in rest and i moves by
          // 17.
          i += close + 1;
          groups.pop_back();
          break;
        }
        continue;
      }
      if (c == '}') {
        // A surplus closing brace changes nothing.
        if (!groups.empty()) {
          skip = groups.back().skip;
          groups.pop_back();
        }
        ++i;
        continue;
      }
      if (c == '\\') {
        ++i;
        if (i >= m_rtf.size()) break;
        const char n = m_rtf[i];
        if (n == '\\' || n == '{' || n == '}') {
          if (!skip) Put(std::string(1, n));
          ++i;
          continue;
        }
        if (n == '\'') {
          // Both hex digits must be present. Otherwise just the apostrophe is passed over and what
          // follows is read as text.
          if (i + 2 < m_rtf.size() + 0 && std::isxdigit(static_cast<unsigned char>(m_rtf[i + 1])) &&
              std::isxdigit(static_cast<unsigned char>(m_rtf[i + 2]))) {
            const char byte = static_cast<char>(std::stoi(std::string(m_rtf.substr(i + 1, 2)), nullptr, 16));
            // \'e4 gives the byte 0xE4 and in Windows-1252 the letter ä. A byte without a
            // character there becomes '?'.
            if (!skip) Put(platform::FromCodePage(std::string_view(&byte, 1), 1252).value_or("?"));
            i += 3;
          } else {
            ++i;
          }
          continue;
        }
        if (n == '*') {
          skip = true;
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf[j]))) ++j;
        const std::string_view word = m_rtf.substr(i, j - i);
        int parameter = 0;
        bool hasParameter = false, negative = false;
        if (j < m_rtf.size() && m_rtf[j] == '-') {
          negative = true;
          ++j;
        }
        while (j < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf[j]))) {
          parameter = parameter * 10 + (m_rtf[j++] - '0');
          hasParameter = true;
        }
        // One blank after a control word ends the word and is no text; a second blank would be
        // text.
        if (j < m_rtf.size() && m_rtf[j] == ' ') ++j;
        i = j;
        if (word.empty()) {
          ++i;  // a control symbol such as \~ or \-
          continue;
        }
        if (SkippedDestination(word)) skip = true;
        if (skip) continue;
        if (word == "par" || word == "line") Put("\n");
        else if (word == "tab") Put("\t");
        else if (word == "u" && hasParameter) {
          char bytes[4];
          const auto cp = static_cast<char32_t>(negative ? 65536 - parameter : parameter);
          Put(std::string(bytes, platform::EncodeUtf8(cp, bytes)));
          // The fallback character that follows \uN.
          if (i < m_rtf.size() && m_rtf[i] != '\\' && m_rtf[i] != '{' && m_rtf[i] != '}') ++i;
        }
        continue;
      }
      // Raw line breaks just wrap the RTF source; breaks in the text come from \par and \line.
      if (c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      if (!skip) Put(std::string(1, c));
      ++i;
    }
    Flush();
    return std::move(m_pieces);
  }

 private:
  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  }

  // A TA or TB start opens a complement whose text goes to the caption, a Feld start switches to
  // the body, a Feld end to the tail, and the TA or TB end stores the piece. TB12 gives a bidder
  // complement with the mark 12. Names that do not fit the current state are ignored.
  void Bookmark(bool start, std::string_view name) {
    const bool complement = name.size() >= 3 && (name.starts_with("TA") || name.starts_with("TB"));
    if (start && complement && !m_inComplement) {
      // Stores the plain text read so far, which keeps the pieces in document order.
      Flush();
      m_inComplement = true;
      m_current = TextPiece{};
      m_current.complement = true;
      m_current.bidder = name[1] == 'B';
      m_current.mark = std::string(name.substr(2));
      m_part = 0;
    } else if (start && name.starts_with("Feld") && m_inComplement) {
      m_part = 1;
    } else if (!start && name.starts_with("Feld") && m_inComplement) {
      m_part = 2;
    } else if (!start && complement && m_inComplement) {
      m_pieces.push_back(std::move(m_current));
      m_current = TextPiece{};
      m_inComplement = false;
    }
  }

  void Put(const std::string& text) {
    if (!m_inComplement) {
      m_current.text += text;
      return;
    }
    (m_part == 0 ? m_current.caption : m_part == 1 ? m_current.body : m_current.tail) += text;
  }

  // Plain text loses line breaks and blanks at both ends and is dropped when nothing is left. This
  // also removes the \par that MakeGaebText puts after each piece. A complement still open is
  // stored as it stands.
  void Flush() {
    if (m_inComplement) {
      m_pieces.push_back(std::move(m_current));
      m_inComplement = false;
    } else {
      std::string& t = m_current.text;
      while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
      while (!t.empty() && (t.front() == '\n' || t.front() == ' ')) t.erase(0, 1);
      if (!t.empty()) m_pieces.push_back(std::move(m_current));
    }
    m_current = TextPiece{};
  }

  std::string_view m_rtf;
  std::vector<TextPiece> m_pieces;
  TextPiece m_current;
  bool m_inComplement = false;
  int m_part = 0;
};

void AppendRtfText(std::string& out, std::string_view utf8) {
  const std::u16string wide = platform::Utf8ToUtf16(utf8);
  for (char16_t c : wide) {
    if (c == '\n') out += "\\par ";
    else if (c == '\\' || c == '{' || c == '}') (out += '\\') += static_cast<char>(c);
    else if (c < 0x80) out += static_cast<char>(c);
    else out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(c))) + "?";
  }
}

}  // namespace

// Plain input gives exactly one piece, even when it is empty, while RTF without text can give
// none.
std::vector<TextPiece> ParseGaebText(std::string_view value) {
  if (!value.starts_with("{\\rtf")) {
    TextPiece piece;
    piece.text = std::string(value);
    return {piece};
  }
  return RtfReader(value).Run();
}

// One complement among the pieces is enough to turn the whole value into RTF, since plain text has
// no place for marks.
std::string MakeGaebText(const std::vector<TextPiece>& pieces) {
  bool complements = false;
  for (const auto& p : pieces) complements = complements || p.complement;
  if (!complements) {
    std::string plain;
    for (const auto& p : pieces) {
      if (!plain.empty()) plain += '\n';
      plain += p.text;
    }
    return plain;
  }
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252 ";
  for (const auto& p : pieces) {
    if (!p.complement) {
      AppendRtfText(rtf, p.text);
      rtf += "\\par ";
      continue;
    }
    const std::string name = std::string(p.bidder ? "TB" : "TA") + p.mark;
    rtf += "{\\*\\bkmkstart " + name + "}";
    AppendRtfText(rtf, p.caption);
    // This blank comes back as the end of the caption when the value is parsed.
    if (!p.caption.empty()) rtf += ' ';
    // The inner bookmark encloses the body alone, so the caption lies before it and the tail
    // behind it, as RtfReader::Bookmark expects.
    rtf += "{\\*\\bkmkstart Feld" + p.mark + "}";
    AppendRtfText(rtf, p.body);
    rtf += "{\\*\\bkmkend Feld" + p.mark + "}";
    AppendRtfText(rtf, p.tail);
    rtf += "{\\*\\bkmkend " + name + "}\\par ";
  }
  rtf += "}";
  return rtf;
}

}  // namespace platform::gaeb::internal
