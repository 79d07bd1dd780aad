// The XML parser under the DA XML reader and markup parsing. One pass, no recursion (deep
// nesting cannot exhaust the stack), lines counted lazily so large files parse at memory
// speed.
#include "platform/gaeb/model/internal/xml_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/internal/node_access.h"
#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"

namespace platform::gaeb::internal {

namespace {

constexpr std::size_t kProgressStep = 1u << 20;
// How often the bytes read so far are handed back, and how much is kept behind the read point.
constexpr std::size_t kReleaseStep = 2u << 20;
constexpr std::size_t kReleaseMargin = 256u << 10;

enum : std::uint8_t { kStart = 1, kName = 2, kBlank = 4 };

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kStart | kName;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kStart | kName;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kStart | kName;
  t['_'] = kStart | kName;
  t[':'] = kStart | kName;
  for (int c = '0'; c <= '9'; ++c) t[c] = kName;
  t['.'] = kName;
  t['-'] = kName;
  t[' '] = kBlank;
  t['\t'] = kBlank;
  t['\r'] = kBlank;
  t['\n'] = kBlank;
  return t;
}
constexpr auto kClasses = MakeClasses();

bool IsBlank(char c) { return kClasses[static_cast<unsigned char>(c)] & kBlank; }
bool IsNameChar(char c) { return kClasses[static_cast<unsigned char>(c)] & kName; }
bool IsNameStart(char c) { return kClasses[static_cast<unsigned char>(c)] & kStart; }

// The length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when p begins none.
std::size_t Utf8Length(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  const auto second = static_cast<unsigned char>(p[1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 0;
  return length;
}

// The first byte that does not begin a well-formed UTF-8 sequence, or end.
const char* FirstNonUtf8(const char* p, const char* end) {
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = Utf8Length(p, end);
    if (length == 0) return p;
    p += length;
  }
  return end;
}

std::string HexByte(char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto u = static_cast<unsigned char>(c);
  return std::string("0x") + kHex[u >> 4] + kHex[u & 15];
}

bool AllBlank(std::string_view s) {
  for (char c : s)
    if (!IsBlank(c)) return false;
  return true;
}

// Whitespace between elements carries meaning only inside the XHTML text markup, whose
// element names are lower case (p, span, br, ...).
bool KeepsBlankText(const GaebElement& parent) {
  const char c = parent.Name().empty() ? 'A' : parent.Name()[0];
  return c >= 'a' && c <= 'z';
}

class Parser {
 public:
  Parser(std::string_view text, const ParseSettings& settings, ParseFailure& failure)
      : m_begin(text.data()),
        m_p(text.data()),
        m_end(text.data() + text.size()),
        m_settings(settings),
        m_failure(failure),
        m_lineScan(text.data()),
        m_lineStart(text.data()),
        m_line(settings.firstLine) {}

  // Content into container; with document, exactly one element and nothing else at the top.
  bool Run(GaebElement& container, bool document);

 private:
  // An open element and where its children start on the scratch stack. Children wait there
  // until the element closes and then move into it in one exactly sized step, so parsing
  // frees nothing and grows no child list piece by piece.
  struct Frame {
    GaebElement* element;
    std::size_t start;
  };

  bool Fail(const char* at, std::string text);
  void PositionOf(const char* at, std::uint32_t& line, std::uint32_t& column);
  bool Text();
  bool Markup();
  bool StartTag();
  bool EndTag();
  // The characters with references replaced and line ends normalised: a view of the input
  // where nothing changes, else of m_decoded.
  bool Decode(const char* from, const char* to, std::string_view& out);
  // The current element; null at the top of a document.
  GaebElement* Current() const { return m_frames.size() > 1 || !m_document ? m_frames.back().element : nullptr; }
  bool AtTop() const { return m_frames.size() == 1; }
  void Adopt();  // closes the innermost frame
  // Hands back the bytes well behind both the read point and the line count.
  void Release() {
    m_nextRelease = static_cast<std::size_t>(m_p - m_begin) + kReleaseStep;
    const char* behind = std::min(m_p, m_lineScan);
    if (static_cast<std::size_t>(behind - m_begin) > kReleaseMargin) m_settings.released(behind - kReleaseMargin);
  }
  const char* ReadName(const char* p) const {
    while (p < m_end && IsNameChar(*p)) ++p;
    return p;
  }
  // False when the receiver cancels the run.
  bool Progress() {
    if (!m_settings.progress) return true;
    const auto done = static_cast<std::size_t>(m_p - m_begin);
    if (done < m_nextProgress) return true;
    m_nextProgress = done + kProgressStep;
    const auto total = static_cast<std::size_t>(m_end - m_begin);
    m_settings.progress->SetProgress(static_cast<int>(done * 100 / (total ? total : 1)));
    return !m_settings.progress->Cancelled() || Fail(m_p, "reading was cancelled");
  }

  const char* m_begin;
  const char* m_p;
  const char* m_end;
  const ParseSettings& m_settings;
  ParseFailure& m_failure;
  const char* m_lineScan;
  const char* m_lineStart;
  std::uint32_t m_line;
  std::size_t m_nextProgress = kProgressStep;
  std::string_view m_pendingBlank;
  GaebElement* m_pendingParent = nullptr;
  std::vector<Frame> m_frames;
  std::vector<std::unique_ptr<GaebElement>> m_scratch;
  std::string m_decoded;
  std::size_t m_nextRelease = kReleaseStep;
  bool m_document = true;
  bool m_rootSeen = false;
};

bool Parser::Fail(const char* at, std::string text) {
  PositionOf(at, m_failure.line, m_failure.column);
  m_failure.text = std::move(text);
  return false;
}

void Parser::PositionOf(const char* at, std::uint32_t& line, std::uint32_t& column) {
  if (at < m_lineScan) {  // only failures look back; count again from the start
    m_lineScan = m_lineStart = m_begin;
    m_line = m_settings.firstLine;
  }
  while (m_lineScan < at) {
    const void* nl = std::memchr(m_lineScan, '\n', static_cast<std::size_t>(at - m_lineScan));
    if (!nl) {
      m_lineScan = at;
      break;
    }
    ++m_line;
    m_lineScan = m_lineStart = static_cast<const char*>(nl) + 1;
  }
  line = m_line;
  column = static_cast<std::uint32_t>(at - m_lineStart) + 1;
}

bool Parser::Decode(const char* from, const char* to, std::string_view& view) {
  const auto length = static_cast<std::size_t>(to - from);
  // Most runs hold neither references nor carriage returns.
  if (!std::memchr(from, '&', length) && !std::memchr(from, '\r', length)) {
    view = std::string_view(from, length);
    return true;
  }
  std::string& out = m_decoded;
  out.clear();
  out.reserve(length);
  while (from < to) {
    const char* amp = static_cast<const char*>(std::memchr(from, '&', static_cast<std::size_t>(to - from)));
    const char* stop = amp ? amp : to;
    // Line ends normalised to LF (XML 1.0 2.11).
    for (const char* q = from; q < stop;) {
      const char* cr = static_cast<const char*>(std::memchr(q, '\r', static_cast<std::size_t>(stop - q)));
      if (!cr) {
        out.append(q, static_cast<std::size_t>(stop - q));
        break;
      }
      out.append(q, static_cast<std::size_t>(cr - q));
      out.push_back('\n');
      q = cr + 1;
      if (q < stop && *q == '\n') ++q;
    }
    if (!amp) break;
    const char* semi = static_cast<const char*>(std::memchr(amp, ';', static_cast<std::size_t>(to - amp)));
    if (!semi || semi - amp > 12) return Fail(amp, "'&' without a reference");
    const std::string_view ref(amp + 1, static_cast<std::size_t>(semi - amp - 1));
    if (ref == "lt") out.push_back('<');
    else if (ref == "gt") out.push_back('>');
    else if (ref == "amp") out.push_back('&');
    else if (ref == "quot") out.push_back('"');
    else if (ref == "apos") out.push_back('\'');
    else if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return Fail(amp, "empty character reference");
      char32_t cp = 0;
      for (char c : digits) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return Fail(amp, "bad character reference");
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
        if (cp > 0x10FFFF) return Fail(amp, "character reference out of range");
      }
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return Fail(amp, "character reference to an illegal character");
      char bytes[4];
      out.append(bytes, platform::EncodeUtf8(cp, bytes));
    } else {
      return Fail(amp, "undefined entity '&" + std::string(ref) + ";' (only the predefined ones are read)");
    }
    from = semi + 1;
  }
  view = out;
  return true;
}

void Parser::Adopt() {
  const Frame frame = m_frames.back();
  m_frames.pop_back();
  NodeAccess::AdoptChildren(*frame.element, m_scratch.data() + frame.start, m_scratch.size() - frame.start);
  m_scratch.resize(frame.start);
}

bool Parser::Text() {
  const char* lt = static_cast<const char*>(std::memchr(m_p, '<', static_cast<std::size_t>(m_end - m_p)));
  const char* stop = lt ? lt : m_end;
  GaebElement* current = Current();
  if (!current) {
    for (const char* q = m_p; q < stop; ++q)
      if (!IsBlank(*q)) return Fail(q, "text outside the root element");
    m_p = stop;
    return true;
  }
  const std::string_view run(m_p, static_cast<std::size_t>(stop - m_p));
  // A processing instruction is dropped, so the text on both sides of it is one text: two
  // text nodes in a row would be written as one and read back as one.
  if (m_scratch.size() > m_frames.back().start && m_scratch.back()->Kind() == NodeKind::Text) {
    std::string_view text;
    if (!Decode(m_p, stop, text)) return false;
    std::string joined(m_scratch.back()->ValueView());
    joined.append(text);
    m_scratch.back() = std::make_unique<GaebElement>(joined, NodeKind::Text);
    m_pendingParent = nullptr;
    m_p = stop;
    return true;
  }
  // Blanks between elements are dropped where they carry no meaning; they are kept only
  // when the element ends without any other child (<Name> </Name>), so they wait here.
  if (!KeepsBlankText(*current) && AllBlank(run)) {
    m_pendingBlank = m_scratch.size() == m_frames.back().start ? run : std::string_view();
    m_pendingParent = current;
    m_p = stop;
    return true;
  }
  m_pendingParent = nullptr;
  std::string_view text;
  if (!Decode(m_p, stop, text)) return false;
  m_p = stop;
  m_scratch.push_back(std::make_unique<GaebElement>(text, NodeKind::Text));
  return true;
}

bool Parser::StartTag() {
  m_pendingParent = nullptr;
  const char* tagStart = m_p;
  const char* nameBegin = m_p + 1;
  if (nameBegin >= m_end || !IsNameStart(*nameBegin)) return Fail(tagStart, "'<' not followed by a name");
  const char* nameEnd = ReadName(nameBegin);
  std::string_view rawName(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin));
  if (m_document && AtTop() && m_rootSeen) return Fail(tagStart, "a second root element");
  // Each open element is a frame beside the container's, so the frames count the new one's level.
  if (m_frames.size() > kMaxNesting)
    return Fail(tagStart, "'" + std::string(rawName) + "' is nested deeper than " + std::to_string(kMaxNesting) +
                              " levels");
  auto element = m_settings.freeNames && rawName.find("_x") != std::string_view::npos
                     ? std::make_unique<GaebElement>(DecodeName(rawName))
                     : std::make_unique<GaebElement>(rawName);
  std::uint32_t line, column;
  PositionOf(tagStart, line, column);
  element->SetPosition(line, column);
  const char* p = nameEnd;
  bool empty = false;
  std::string_view value;
  for (;;) {
    const char* beforeBlank = p;
    while (p < m_end && IsBlank(*p)) ++p;
    if (p >= m_end) return Fail(tagStart, "start tag of '" + std::string(rawName) + "' not closed");
    if (*p == '>') {
      ++p;
      break;
    }
    if (*p == '/') {
      if (p + 1 >= m_end || p[1] != '>') return Fail(p, "'/' not followed by '>'");
      p += 2;
      empty = true;
      break;
    }
    if (p == beforeBlank) return Fail(p, "attributes need a blank before them");
    if (!IsNameStart(*p)) return Fail(p, "bad attribute name");
    const char* attrBegin = p;
    p = ReadName(p);
    std::string_view attrName(attrBegin, static_cast<std::size_t>(p - attrBegin));
    while (p < m_end && IsBlank(*p)) ++p;
    if (p >= m_end || *p != '=') return Fail(p, "attribute '" + std::string(attrName) + "' without '='");
    ++p;
    while (p < m_end && IsBlank(*p)) ++p;
    if (p >= m_end || (*p != '"' && *p != '\'')) return Fail(p, "attribute value not quoted");
    const char quote = *p++;
    const char* close = static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(m_end - p)));
    if (!close) return Fail(attrBegin, "attribute value not closed");
    if (std::memchr(p, '<', static_cast<std::size_t>(close - p))) return Fail(attrBegin, "'<' in an attribute value");
    if (!Decode(p, close, value)) return false;
    if (element->FindAttribute(attrName)) return Fail(attrBegin, "attribute '" + std::string(attrName) + "' given twice");
    element->SetAttribute(attrName, value);
    p = close + 1;
  }
  m_p = p;
  GaebElement* raw = element.get();
  m_scratch.push_back(std::move(element));
  if (m_document && AtTop()) m_rootSeen = true;
  if (!empty) m_frames.push_back({raw, m_scratch.size()});
  return true;
}

bool Parser::EndTag() {
  const char* tagStart = m_p;
  const char* nameBegin = m_p + 2;
  const char* nameEnd = ReadName(nameBegin);
  std::string_view rawName(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin));
  const char* p = nameEnd;
  while (p < m_end && IsBlank(*p)) ++p;
  if (p >= m_end || *p != '>') return Fail(tagStart, "end tag not closed");
  if (AtTop()) return Fail(tagStart, "end tag '</" + std::string(rawName) + ">' without an open element");
  GaebElement* current = m_frames.back().element;
  const bool decoded = m_settings.freeNames && rawName.find("_x") != std::string_view::npos;
  if ((decoded ? std::string_view(DecodeName(rawName)) : rawName) != current->ValueView())
    return Fail(tagStart, "end tag '</" + std::string(rawName) + ">' does not close '" + current->Name() + "'");
  if (m_pendingParent == current && m_scratch.size() == m_frames.back().start && !m_pendingBlank.empty()) {
    std::string_view text;
    if (!Decode(m_pendingBlank.data(), m_pendingBlank.data() + m_pendingBlank.size(), text)) return false;
    m_scratch.push_back(std::make_unique<GaebElement>(text, NodeKind::Text));
  }
  m_pendingParent = nullptr;
  Adopt();
  m_p = p + 1;
  return true;
}

bool Parser::Markup() {
  const std::string_view rest(m_p, static_cast<std::size_t>(m_end - m_p));
  if (rest.starts_with("<?")) {
    const auto close = rest.find("?>");
    if (close == std::string_view::npos) return Fail(m_p, "processing instruction not closed");
    m_p += close + 2;
    return true;
  }
  if (rest.starts_with("<!--")) {
    const auto close = rest.find("-->", 4);
    if (close == std::string_view::npos) return Fail(m_p, "comment not closed");
    if (Current())
      m_scratch.push_back(std::make_unique<GaebElement>(rest.substr(4, close - 4), NodeKind::Comment));
    m_p += close + 3;
    return true;
  }
  if (rest.starts_with("<![CDATA[")) {
    if (!Current()) return Fail(m_p, "CDATA section outside the root element");
    const auto close = rest.find("]]>", 9);
    if (close == std::string_view::npos) return Fail(m_p, "CDATA section not closed");
    m_pendingParent = nullptr;
    m_scratch.push_back(std::make_unique<GaebElement>(rest.substr(9, close - 9), NodeKind::CData));
    m_p += close + 3;
    return true;
  }
  if (rest.starts_with("<!")) return Fail(m_p, "document type declarations are refused");
  if (rest.starts_with("</")) return EndTag();
  return StartTag();
}

bool Parser::Run(GaebElement& container, bool document) {
  m_document = document;
  // NUL is no XML character (XML 1.0 2.2): such a file is no DA XML file, and its text could
  // not be written back as XML either.
  if (const void* nul = std::memchr(m_p, '\0', static_cast<std::size_t>(m_end - m_p)))
    return Fail(static_cast<const char*>(nul), "a NUL byte, which XML does not allow");
  // Text that is not UTF-8 is another encoding read as if it were: its letters would be taken
  // wrongly and written back as bytes no reader accepts.
  if (const char* bad = FirstNonUtf8(m_p, m_end); bad != m_end)
    return Fail(bad, "byte " + HexByte(*bad) + " is no UTF-8" +
                         (document ? " (a file in another encoding names it in its XML declaration)" : ""));
  m_frames.push_back({&container, 0});
  while (m_p < m_end) {
    if (!Progress()) return false;
    if (!(*m_p == '<' ? Markup() : Text())) return false;
    if (m_settings.released && static_cast<std::size_t>(m_p - m_begin) >= m_nextRelease) Release();
  }
  if (!AtTop())
    return Fail(m_end, std::string(document ? "end of file" : "end of text")
                           .append(" inside '")
                           .append(m_frames.back().element->Name())
                           .append("'"));
  if (document && !m_rootSeen) return Fail(m_end, "no root element");
  Adopt();
  return true;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::unique_ptr<GaebElement> ParseDocument(std::string_view utf8, const ParseSettings& settings,
                                           ParseFailure& failure) {
  GaebElement container("");
  Parser parser(utf8, settings, failure);
  if (!parser.Run(container, true)) return nullptr;
  for (const auto& node : container.Children())
    if (node->IsElement()) return container.Detach(node.get());
  return nullptr;
}

bool ParseContent(std::string_view utf8, GaebElement& into, ParseFailure& failure) {
  GaebElement container(into.Name());
  ParseSettings settings;
  Parser parser(utf8, settings, failure);
  if (!parser.Run(container, false)) return false;
  while (!container.Children().empty()) into.Append(container.Detach(container.Children().front().get()));
  return true;
}

bool IsXmlName(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

std::string EncodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool literalEscape = c == '_' && i + 1 < name.size() && name[i + 1] == 'x';
    // A decoded escape may have left a byte that is no UTF-8: it is escaped again, so the
    // written name reads back.
    if (static_cast<unsigned char>(c) >= 0x80) {
      if (const std::size_t length = Utf8Length(name.data() + i, name.data() + name.size()); length > 0) {
        out.append(name.substr(i, length));
        i += length - 1;
        continue;
      }
    }
    const bool legal = i == 0 ? IsNameStart(c) && c != ':' : IsNameChar(c) && static_cast<unsigned char>(c) < 0x80;
    if (legal && !literalEscape) {
      out.push_back(c);
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    out += "_x00";
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 15]);
    out.push_back('_');
  }
  return out;
}

std::string DecodeName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '_' && i + 6 < name.size() && name[i + 1] == 'x' && name[i + 6] == '_' &&
        IsHex(name[i + 2]) && IsHex(name[i + 3]) && IsHex(name[i + 4]) && IsHex(name[i + 5])) {
      const unsigned v = static_cast<unsigned>(std::stoul(std::string(name.substr(i + 2, 4)), nullptr, 16));
      if (v < 0x100) {
        out.push_back(static_cast<char>(v));
        i += 6;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

}  // namespace platform::gaeb::internal
