// XML serialisation of element trees.
#include "platform/gaeb/model/internal/xml_writer.h"

#include <vector>

#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/internal/xml_parser.h"

namespace platform::gaeb::internal {

namespace {

// Content written on indented lines: only elements below, and not the text markup.
bool IndentsChildren(const GaebElement& e) {
  if (e.Children().empty()) return false;
  // An empty name counts as upper case here, as it does in the parser's blank-text rule.
  const char c = e.Name().empty() ? 'A' : e.Name()[0];
  if (c >= 'a' && c <= 'z') return false;
  // One text, CDATA or comment child keeps the whole content on one line, since added line breaks
  // would run into neighbouring text when read back.
  for (const auto& child : e.Children())
    if (!child->IsElement()) return false;
  return true;
}

class Writer {
 public:
  Writer(const WriteSettings& settings, std::string& out) : m_settings(settings), m_out(out) {}

  // Walks the tree with its own stack instead of recursion, so depth costs heap and not call
  // stack. For A holding B and C it writes A's start tag, then pushes A's closing step, C and B,
  // which pop as B, C, closing. On false the output keeps what was written so far.
  bool Node(const GaebElement& root, bool indent) {
    struct Step {
      const GaebElement* node;
      int depth;
      bool closing;
      bool indent;  // indented content: each child on a line of its own
    };
    std::vector<Step> stack{{&root, 0, false, indent}};
    while (!stack.empty()) {
      // A copy, because pop_back and the later pushes would invalidate a reference.
      const Step step = stack.back();
      stack.pop_back();
      const GaebElement& n = *step.node;
      if (step.closing) {
        if (step.indent) Newline(step.depth);
        m_out += "</";
        if (!Name(n.Name())) return false;
        m_out += '>';
        continue;
      }
      if (step.indent && step.depth > 0) Newline(step.depth);
      switch (n.Kind()) {
        case NodeKind::Text:
          AppendEscaped(m_out, n.ValueView(), false);
          continue;
        case NodeKind::CData:
          // A CDATA section would end at the first such sequence, so this content goes out as
          // escaped text and reads back as a text node.
          if (n.ValueView().find("]]>") != std::string::npos) {
            AppendEscaped(m_out, n.ValueView(), false);
          } else {
            m_out += "<![CDATA[";
            m_out += n.ValueView();
            m_out += "]]>";
          }
          continue;
        case NodeKind::Comment:
          // XML forbids a double hyphen inside a comment, and a final hyphen would form one with
          // the closing mark. Comments have no escapes, so writing fails.
          if (n.ValueView().find("--") != std::string::npos || n.ValueView().ends_with('-')) return false;
          m_out += "<!--";
          m_out += n.ValueView();
          m_out += "-->";
          continue;
        case NodeKind::Element:
          break;
      }
      m_out += '<';
      if (!Name(n.Name())) return false;
      for (const auto& [key, value] : n.Attributes()) {
        m_out += ' ';
        // Attribute names are checked even with freeNames, which loosens element names only.
        if (!IsXmlName(key)) return false;
        m_out += key;
        m_out += "=\"";
        AppendEscaped(m_out, value, true);
        m_out += '"';
      }
      if (n.Children().empty()) {
        m_out += "/>";
        continue;
      }
      m_out += '>';
      const bool childIndent = m_pretty && IndentsChildren(n);
      // Pushed before the children so that it pops after them; it carries childIndent so the end
      // tag gets its own line exactly when the children did.
      stack.push_back({&n, step.depth, true, childIndent});
      const auto& children = n.Children();
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        stack.push_back({it->get(), step.depth + 1, false, childIndent});
    }
    return true;
  }

  bool m_pretty = true;

 private:
  void Newline(int depth) {
    m_out += '\n';
    m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
  }
  // With freeNames a blank in "a b" becomes "a_x0020_b"; otherwise a name that is not valid XML
  // stops the writing.
  bool Name(const std::string& name) {
    if (m_settings.freeNames) {
      m_out += EncodeName(name);
      return true;
    }
    if (!IsXmlName(name)) return false;
    m_out += name;
    return true;
  }

  const WriteSettings& m_settings;
  std::string& m_out;
};

}  // namespace

// Copies unescaped runs in one piece; plain marks where the current run starts. For "a<b" it
// appends "a", then the entity, sets plain to 2 and appends "b" after the loop.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* entity = nullptr;
    switch (c) {
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '&': entity = "&amp;"; break;
      // A raw carriage return would be read back as a line feed. In attributes, XML readers may
      // likewise turn raw line feeds and tabs into blanks, hence the two cases below.
      case '\r': entity = "&#13;"; break;
      case '"': if (attribute) entity = "&quot;"; break;
      case '\n': if (attribute) entity = "&#10;"; break;
      case '\t': if (attribute) entity = "&#9;"; break;
      default: break;
    }
    if (!entity) continue;
    out.append(text.data() + plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

// Appends to out without clearing it. After false, out may end in a half-written element and
// should be discarded.
bool SerializeElement(const GaebElement& element, const WriteSettings& settings, std::string& out) {
  Writer writer(settings, out);
  return writer.Node(element, false);
}

// Writes the children without the element's own tags and adds no line breaks, as inserted blanks
// would become part of the content. Without children it appends nothing and succeeds.
bool SerializeContent(const GaebElement& element, const WriteSettings& settings, std::string& out) {
  Writer writer(settings, out);
  writer.m_pretty = false;
  for (const auto& child : element.Children())
    if (!writer.Node(*child, false)) return false;
  return true;
}

}  // namespace platform::gaeb::internal
