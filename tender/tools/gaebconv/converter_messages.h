// What the GAEB converter reports: the messages XML that travels inside the written file (the
// library's findings per file read, and the bid check's report), and the lines collected for
// the person who started it (command-line problems, the usage text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gaeb {
class GaebMessageList;
}

namespace gaebconv {

// Characters with a meaning in XML as entities, so that file names such as "a&b.x83" and the
// library's texts keep the messages XML well-formed.
std::string xmlEscape(std::string_view text);

// <GAEBCONV:MESSAGES file="name"> with the errors, then warnings, hints and logic messages of
// the list (each group in list order), or the no-errors info when the list is empty.
std::string writeMessagesXml(std::string_view fileName, const platform::gaeb::GaebMessageList& messages);

// Lines in order of arrival; each complete line of a message becomes one entry, text after
// the last line feed is dropped.
class MessageCollector final {
 public:
  void addMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void addText(std::string_view text);
  // Sum of each line's length plus 4; 0 when nothing was collected.
  std::size_t messageTextLength() const;
  const std::vector<std::string>& lines() const { return m_lines; }
  // The lines, each followed by CR LF (what the dialog shows).
  std::string joinedText() const;

 private:
  std::vector<std::string> m_lines;
};

}  // namespace gaebconv
