/*
 * Turns text into a tree of elements and data nodes and writes such trees back. parse() copies the
 * input into a counted buffer, a tokenizer cuts it into ranges, and parseChildren() hangs these
 * into the tree recursively. Nodes hold ranges, not decoded strings: writing copies them out, and
 * reading a value or attribute decodes on request. An edit gives the node a range over a fresh
 * buffer and leaves its neighbours untouched. Because every range holds a reference to its buffer,
 * a node can outlive the document it was read from.
 */
#include "tender/signer/xml/xml.h"

#include <bitset>
#include <cstdio>
#include <cstring>

namespace tenmark::xml {

namespace {

// The longest name, "#processing_instruction", has 23 characters. A name longer than this width
// would be cut by the resize in kindName().
constexpr std::size_t kKindNameWidth = 24;

// Built once on first use. Membership is decided per byte, so a character encoded in several bytes
// belongs to a name only if each of its bytes is in the set.
const std::bitset<256>& nameChars() {
  static const std::bitset<256> set = [] {
    std::bitset<256> s;
    for (int c = 'a'; c <= 'z'; ++c) s.set(static_cast<std::size_t>(c));
    for (int c = 'A'; c <= 'Z'; ++c) s.set(static_cast<std::size_t>(c));
    for (int c = '0'; c <= '9'; ++c) s.set(static_cast<std::size_t>(c));
    for (unsigned c : {0xE4u, 0xF6u, 0xFCu, 0xC4u, 0xD6u, 0xDCu, 0xDFu}) s.set(c);
    for (char c : std::string(":-_.")) s.set(static_cast<unsigned char>(c));
    return s;
  }();
  return set;
}

// Without the cast, a byte above 0x7F could be negative where char is signed and turn into a huge
// index, for which test() throws.
bool isName(char c) { return nameChars().test(static_cast<unsigned char>(c)); }
// Every control byte counts as space, the zero byte included. The cast keeps bytes above 0x7F from
// comparing as negative and being skipped as blanks.
bool isSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Finds needle in [from, end); end when absent.
const char* find(const char* from, const char* end, const char* needle) {
  const std::size_t n = std::strlen(needle);
  for (const char* p = from; p + n <= end; ++p)
    if (std::memcmp(p, needle, n) == 0) return p;
  return end;
}

// Holds one current token and the whitespace before it; m_tokenEnd is where reading goes on. For a
// tag the token covers only "<name" or "</name", so readTagRest() has to run before the next call
// of next(), or the attributes would be read as text.
class Tokenizer {
 public:
  // m_tokenEnd is set from the member, as the parameter has already been moved from. This relies
  // on m_buffer being declared before m_tokenEnd.
  explicit Tokenizer(RefPtr<Buffer> buffer) : m_buffer(std::move(buffer)), m_tokenEnd(m_buffer->begin()) {}

  // The next token; kind kNull at the end of the input.
  void next() {
    const char* end = m_buffer->end();
    const char* p = m_tokenEnd;
    while (p < end && isSpace(*p)) ++p;
    m_whitespace = range(m_tokenEnd, p, kWhitespace);
    const char* tokenEnd = end;
    NodeKind kind = kNull;
    if (p < end && *p == '<') {
      // Looking ahead may touch the position at end. That is the buffer's terminating zero, which
      // matches none of the openings and stops strncmp.
      if (p[1] == '?') {
        kind = kProcessingInstruction;
        tokenEnd = endAfter(p + 2, "?>");
      } else if (std::strncmp(p, "<!--", 4) == 0) {
        kind = kComment;
        tokenEnd = endAfter(p + 4, "-->");
      } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
        kind = kDataSection;
        tokenEnd = endAfter(p + 9, "]]>");
      } else {
        // End tags get this kind too; parseChildren() tells them apart by the '/' after the '<'.
        // If no name character follows, the name is empty.
        kind = kElement;
        const char* q = p + 1;
        if (q < end && *q == '/') ++q;
        while (q < end && isName(*q)) ++q;
        tokenEnd = q;
      }
    } else if (p < end) {
      kind = kText;
      tokenEnd = p;
      while (tokenEnd < end && *tokenEnd != '<') ++tokenEnd;
    }
    // A token that touches the end of the input counts as the end itself. This covers unterminated
    // markup, for which endAfter() returns end, and trailing text: in "<a>text" the text is
    // dropped and a stays empty.
    if (kind == kNull || tokenEnd >= end) {
      m_token = range(end, end, kNull);
      m_tokenEnd = end;
      return;
    }
    m_token = range(p, tokenEnd, kind);
    m_tokenEnd = tokenEnd;
  }

  // Past the name to the first '>': the attribute range (without a final '/'). False when the
  // input ends first.
  bool readTagRest(Range& attributes, bool& empty) {
    const char* end = m_buffer->end();
    const char* close = m_tokenEnd;
    while (close < end && *close != '>') ++close;
    if (close >= end) {
      m_token = range(end, end, kNull);  // the input ends inside the tag: nothing more
      m_tokenEnd = end;
      return false;
    }
    // The first condition keeps the test inside the tag's rest. For "</>" the rest is empty, and
    // the '/' before the '>' belongs to the token, not to an empty-element mark.
    empty = close > m_tokenEnd && close[-1] == '/';
    attributes = range(m_tokenEnd, empty ? close - 1 : close, kNull);
    m_tokenEnd = close + 1;
    return true;
  }

  int lineOf(const char* position) const {
    int line = 1;
    for (const char* p = m_buffer->begin(); p < position; ++p)
      if (*p == '\n') ++line;
    return line;
  }

  const Range& token() const { return m_token; }
  const Range& whitespace() const { return m_whitespace; }
  // Copies the buffer pointer into the range, so the bytes live as long as some range refers to
  // them.
  Range range(const char* b, const char* e, NodeKind kind) const { return Range{m_buffer, b, e, kind}; }

 private:
  const char* endAfter(const char* from, const char* close) const {
    const char* at = find(from, m_buffer->end(), close);
    return at == m_buffer->end() ? at : at + std::strlen(close);
  }

  RefPtr<Buffer> m_buffer;
  const char* m_tokenEnd;
  Range m_whitespace, m_token;
};

// parentStart: where the parent's start tag begins; its line is counted only for a message.
void parseChildren(Element& parent, const char* parentStart, Tokenizer& tokens, int depth) {
  // Checked on entry, before any further recursion. The container made by parse() is depth 0, so
  // the children of the 1000th nested element are still read and one more level throws.
  if (depth > kMaxDepth) throw Error("nesting too deep");
  while (tokens.token().kind != kNull) {
    // Copies are needed: readTagRest() and next() overwrite the tokenizer's members while these
    // values are still in use.
    const Range token = tokens.token();
    const Range whitespace = tokens.whitespace();
    if (token.kind == kElement) {
      Range attributes;
      bool empty = false;
      // When the input ends inside a tag, that element is dropped. The token is then kNull, so the
      // loops of all outer levels end as well.
      if (!tokens.readTagRest(attributes, empty)) return;
      if (token.begin[1] == '/') {
        const std::string endName(token.begin + 2, token.end);
        if (endName != parent.name()) {
          throw Error("wrong end tag : " + parent.name() + "[" + std::to_string(tokens.lineOf(parentStart)) + "] <> " + endName + "[" +
                      std::to_string(tokens.lineOf(token.begin)) + "]");
        }
        // Whitespace before an end tag precedes no child, so the parent keeps it for writing.
        parent.setClosingWhitespace(whitespace);
        tokens.next();
        return;
      }
      RefPtr<Element> child(PELMO_NEW Element(whitespace, tokens.range(token.begin + 1, token.end, kElement), attributes));
      parent.append(child.get());
      tokens.next();
      // The nested call consumes the child's end tag and moves on, so the loop continues with the
      // child's next sibling. If the input ends first it simply returns, which is how unclosed
      // elements close without an error.
      if (!empty) parseChildren(*child, token.begin, tokens, depth + 1);
      continue;
    }
    parent.append(PELMO_NEW Data(whitespace, token));
    tokens.next();
  }
}

}  // namespace

std::string kindName(int kind) {
  static const char* const names[] = {"#null",         "#element",
                                      "#text",         "#whitespace",
                                      "#data_section", "#processing_instruction",
                                      "#comment",      "#document_type"};
  std::string name = kind >= 0 && kind <= 7 ? names[kind] : "#unknown";
  name.resize(kKindNameWidth, ' ');
  return name;
}

// The text is copied into the new buffer and the pointers refer to that copy, so the caller's
// string may change or go away afterwards.
Range Range::of(const std::string& text, NodeKind kind) {
  RefPtr<Buffer> buffer(PELMO_NEW Buffer(text));
  return Range{buffer, buffer->begin(), buffer->end(), kind};
}

// A default range has null pointers and stands for nothing; created nodes have one as their
// whitespace.
void appendText(Output& out, const Range& range) {
  if (range.begin) out.append(range.begin, range.end);
}

// Reads up to the first zero byte, so text behind an embedded zero is lost. Quotes need escaping
// only inside attribute values.
void escape(Output& out, const char* text, bool quotes) {
  if (!text) return;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': quotes ? out += "&quot;" : out += '"'; break;
      case '\'': quotes ? out += "&apos;" : out += '\''; break;
      default: out += *p;
    }
  }
}

// A single pass that does not look at its own output again: "&amp;lt;" becomes "&lt;", not "<".
std::string unescape(const char* begin, const char* end) {
  static const std::pair<const char*, char> entities[] = {
      {"lt;", '<'}, {"amp;", '&'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
  std::string out;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '&') {
      bool replaced = false;
      for (const auto& [name, ch] : entities) {
        const std::size_t n = std::strlen(name);
        // The length is compared first so that an entity cut off at the end is not read beyond it.
        if (static_cast<std::size_t>(end - p - 1) >= n && std::memcmp(p + 1, name, n) == 0) {
          out += ch;
          // The names include the semicolon, so for "&lt;" p moves 3 on to the ';' and the loop's
          // increment steps past it.
          p += n;
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out += *p;
  }
  return out;
}

void Element::write(Output& out) const {
  appendText(out, m_whitespace);
  out += '<';
  appendText(out, m_name);
  appendText(out, m_attributes);
  // Without children the short form is written and the closing whitespace is left out, even if the
  // source had a separate end tag.
  if (m_children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const auto& child : m_children) child->write(out);
  appendText(out, m_closing);
  out += "</";
  appendText(out, m_name);
  out += '>';
}

// Replaces the whole attribute text. The pair n, a is stored as a blank, n = "a" and another
// blank; the leading blank separates it from the element name. Names are taken as given, only
// values are escaped.
void Element::setAttributes(const AttributeList& list) {
  if (list.empty()) {
    m_attributes = Range::of("", kNull);
    return;
  }
  Output text = " ";
  for (const auto& [name, value] : list) {
    text += name + " = \"";
    escape(text, value.c_str(), true);
    text += "\" ";
  }
  m_attributes = Range::of(text, kNull);
}

AttributeList Element::attributes() const {
  AttributeList out;
  const char* p = m_attributes.begin;
  const char* end = m_attributes.end;
  if (!p) return out;
  auto skip = [&] {
    while (p < end && isSpace(*p)) ++p;
  };
  for (;;) {
    skip();
    if (p >= end) break;
    const char* nameStart = p;
    while (p < end && isName(*p)) ++p;
    const std::string name(nameStart, p);
    skip();
    // A name without '=' stops the reading; pairs found so far are returned and later ones are not
    // looked at.
    if (p >= end || *p != '=') break;
    ++p;
    skip();
    if (p >= end || (*p != '"' && *p != '\'')) break;
    const char quote = *p++;
    const char* valueStart = p;
    while (p < end && *p != quote) ++p;
    // The closing quote is missing, so the unfinished pair is left out.
    if (p >= end) break;
    out.emplace_back(name, std::string(valueStart, p));
    ++p;
  }
  return out;
}

void Element::setName(const std::string& text) { m_name = Range::of(text, kElement); }

std::size_t Element::findChild(const std::string& name, std::size_t from) const {
  for (std::size_t i = from; i < m_children.size(); ++i)
    if (m_children[i]->name() == name) return i;
  return m_children.size();
}

RefPtr<Element> Element::create(const std::string& name) {
  // The name's buffer first: the counted allocation must be the element's last one.
  Range nameRange = Range::of(name, kElement);
  return RefPtr<Element>(PELMO_NEW Element({}, std::move(nameRange), {}));
}

void Element::insertChild(std::size_t index, Node* child) {
  if (!child) return;
  // Clamping keeps the iterator below within the vector; going past end() would be undefined.
  if (index > m_children.size()) index = m_children.size();
  m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), RefPtr<Node>(child));
}

void Element::removeChild(std::size_t index) {
  if (index >= m_children.size()) return;
  m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
}

RefPtr<Data> Data::create(NodeKind kind, const std::string& text) {
  // The range has no text yet and only carries the kind, which setValue() needs to choose the
  // markup around the text.
  RefPtr<Data> node(PELMO_NEW Data({}, Range{{}, nullptr, nullptr, kind}));
  node->setValue(text);
  return node;
}

RefPtr<Data> Data::createDataSection(const std::string& text) { return create(kDataSection, text); }

void Document::toString(std::string& out) const {
  Output text;
  if (declaration) declaration->write(text);
  if (root) root->write(text);
  out = std::move(text);
}

std::string nodeAttribute(const AttributeList& list, const char* name, bool* found) {
  if (found) *found = false;
  if (!name) return {};
  // Searching from the back makes the later of two equal names win.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->first == name) {
      if (found) *found = true;
      return it->second;
    }
  }
  return {};
}

void Data::write(Output& out) const {
  appendText(out, m_whitespace);
  appendText(out, m_token);
}

// The minimum lengths are those of the opening and closing marks together: 9 + 3 for a data
// section, 2 + 2 for an instruction, 4 + 3 for a comment. A shorter token gives an empty string
// instead of a reversed range.
std::string Data::value() const {
  const char* b = m_token.begin;
  const char* e = m_token.end;
  const std::size_t n = b ? static_cast<std::size_t>(e - b) : 0;
  switch (m_token.kind) {
    case kText: return unescape(b, e);
    case kDataSection: return n >= 12 ? unescape(b + 9, e - 3) : std::string();
    case kProcessingInstruction: return n >= 4 ? std::string(b + 2, e - 2) : std::string();
    case kComment: return n >= 7 ? std::string(b + 4, e - 3) : std::string();
    case kElement: return {};
    default: return "#unknown     ";
  }
}

// Replaces the token only; the whitespace before the node stays. As '>' is escaped, a text
// containing "]]>" or "-->" cannot end its own section or comment early: the former is written as
// "]]&gt;".
void Data::setValue(const std::string& text) {
  Output token;
  auto escaped = [&](const char* open, const char* close) {
    token += open;
    escape(token, text.c_str(), false);
    token += close;
  };
  switch (m_token.kind) {
    case kText: escaped("", ""); break;
    case kDataSection: escaped("<![CDATA[", "]]>"); break;
    case kProcessingInstruction: escaped("<?", "?>"); break;
    case kComment: escaped("<!--", "-->"); break;
    default: token = text;
  }
  m_token = Range::of(token, m_token.kind);
}

bool parse(const std::string& text, Document& document, std::string& errorText) {
  document.declaration.reset();
  document.root.reset();
  try {
    RefPtr<Buffer> buffer(PELMO_NEW Buffer(text));
    Tokenizer tokens(buffer);
    tokens.next();
    // A nameless container collects everything on the top level, so parseChildren() needs no
    // special case for it. Its empty name also makes a stray "</x>" there a wrong end tag.
    RefPtr<Element> top(PELMO_NEW Element({}, Range{buffer, buffer->begin(), buffer->begin(), kElement}, {}));
    parseChildren(*top, buffer->begin(), tokens, 0);
    for (const auto& node : top->children()) {
      if (node->kind() == kProcessingInstruction) document.declaration = node;
      if (Element* e = node->asElement()) {
        // The document takes its own reference, which keeps the root alive when the container is
        // released on return. Nodes after this first element are not examined.
        document.root = e;
        break;
      }
    }
    if (!document.root) {
      // An instruction may already have been stored by the loop, and a failed parse has to leave
      // the document empty.
      document.declaration.reset();
      errorText = "no element found";
      return false;
    }
    return true;
  } catch (const Error& e) {
    // Error derives from std::exception, so this handler must stay ahead of the general one, which
    // leaves errorText as the caller passed it.
    std::fprintf(stdout, "error : %s\n", e.what());
    errorText = e.what();
  } catch (const std::exception& e) {
    std::fprintf(stdout, "xml::parse : %s\n", e.what());
  }
  document.declaration.reset();
  document.root.reset();
  return false;
}

}  // namespace tenmark::xml
