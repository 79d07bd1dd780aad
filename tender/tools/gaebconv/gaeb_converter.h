// The GAEB converter's run: the command line, the choice of mode (convert to DA XML, GAEB 90
// or GAEB 2000; or merge a bid into its tender) and the calls into the GAEB library, in the
// order the written files depend on.
#pragma once

#include <string>
#include <vector>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/gaeb_model.h"
#include "tender/tools/gaebconv/converter_messages.h"

namespace gaebconv {

// Takes one token from the front of text: blanks skipped, a quoted part read without its
// quotes (the closing quote ends the token), else up to the next blank. What was read is
// removed from text.
std::string nextToken(std::string& text);

// A whole command line as one text split into arguments: a double quote flips quoting and
// separates, a blank separates outside quotes.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

class GaebConverter final {
 public:
  GaebConverter();

  // Arguments without the program's own name. Always 0; what went wrong is in the collector.
  int converterMain(const std::vector<std::string>& arguments);
  // The joined argument text; false when the usage text is to be shown.
  bool runConverter(const std::string& text);

  MessageCollector& messages() { return m_collector; }
  // The usage text, each line ending with a line feed; it begins with an empty line.
  static std::string usageText();

 private:
  struct Options {
    std::string d83, d84, convert, outXml, outGaeb90, outGaeb2000, errors;
  };
  void readInto(platform::gaeb::GAEB_GAEB& document, const std::string& file, bool reset);
  bool writeLegacy(const Options& options, const std::string& output, const char* format);
  bool convertToXml(const Options& options);
  bool merge(const Options& options);

  platform::gaeb::GAEB_GAEB m_tender;
  platform::gaeb::GAEB_GAEB m_working;
  platform::gaeb::GXML_GAEB m_xml;
  std::string m_messagesText;
  MessageCollector m_collector;
};

}  // namespace gaebconv
