/*
 * Builds the messages XML from a list of findings and collects plain text lines for display; the
 * two paths share no state. The XML is written in one call, with file name and message texts
 * passed through the escaping first. On the other path formatted messages are expanded, cut into
 * lines at each line feed and kept, to be joined again later.
 */
#include "tender/tools/gaebconv/converter_messages.h"

#include <cstdarg>
#include <cstdio>

#include "platform/gaeb/model/messages.h"

namespace gaebconv {

using platform::gaeb::GaebMessageList;
using platform::gaeb::Severity;

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each input character is looked at once, so the "&" of an inserted entity is not escaped
    // again: a&b becomes a&amp;b.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string writeMessagesXml(std::string_view fileName, const GaebMessageList& messages) {
  struct Group {
    Severity severity;
    const char* element;
  };
  static constexpr Group kGroups[] = {{Severity::Error, "GAEB_ERROR"},
                                      {Severity::Warning, "GAEB_WARNING"},
                                      {Severity::Hint, "GAEB_HINT"},
                                      {Severity::LogicWarning, "GAEB_LOGIC"}};
  std::string xml = "<GAEBCONV:MESSAGES file=\"" + xmlEscape(fileName) + "\">";
  if (messages.Empty()) xml += "<Info>Es sind keine Fehler aufgetreten.</Info>";
  // One pass over the list for each group gives the order by severity and keeps the list order
  // within a group.
  for (const Group& group : kGroups) {
    for (const auto& message : messages.Messages()) {
      if (message.severity != group.severity) continue;
      xml += "<";
      xml += group.element;
      xml += " ";
      if (message.line != 0)
        xml += "Zeile=\"" + std::to_string(message.line) + "\" Spalte=\"" + std::to_string(message.column) + "\"";
      xml += ">" + xmlEscape(message.text) + "</" + group.element + ">";
    }
  }
  xml += "</GAEBCONV:MESSAGES>";
  return xml;
}

void MessageCollector::addMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring call uses up its argument list, so it works on a copy and the original stays
  // fresh for the real formatting.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  // A formatting error gives a negative length; the text then stays empty and adds no line.
  if (needed > 0) {
    // vsnprintf also writes a terminating NUL, which needs one byte more and is cut off
    // afterwards.
    text.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(args);
  addText(text);
}

void MessageCollector::addText(std::string_view text) {
  std::size_t start = 0;
  // "a\n\nb" gives the entries "a" and "", and the unfinished "b" is not kept for the next call.
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
    m_lines.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::size_t MessageCollector::messageTextLength() const {
  std::size_t length = 0;
  // joinedText adds only 2 characters to each line, so reserving this length is always enough
  // there.
  for (const std::string& line : m_lines) length += line.size() + 4;
  return length;
}

std::string MessageCollector::joinedText() const {
  std::string text;
  text.reserve(messageTextLength());
  for (const std::string& line : m_lines) text += line + "\r\n";
  return text;
}

}  // namespace gaebconv
