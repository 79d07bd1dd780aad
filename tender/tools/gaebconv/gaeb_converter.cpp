/*
 * Collects the options from the joined argument text, then runs exactly one mode: GAEB 90 output
 * comes before GAEB 2000 output, then -convert, then the merge. The modes read their input through
 * readInto(), turn the document's messages into XML text and hand that to m_xml before its final
 * write. The two documents, m_xml and the message text are members shared by these steps, so the
 * order of option changes, reads, checks and writes matters. A mode that returns false makes
 * converterMain() collect the usage text.
 */
#include "tender/tools/gaebconv/gaeb_converter.h"

#include <cstring>
#include <strings.h>

#include "platform/gaeb/file_kind.h"
#include "platform/os/ascii_case.h"
#include "tender/tools/gaebconv/tender_bid_checker.h"

#ifndef QEM_GAEBCONV_VERSION
// Has to be a string literal, because usageText() joins it with the literals around it at compile
// time; a definition given by the build must include the quotes.
#define QEM_GAEBCONV_VERSION "0"
#endif

namespace gaebconv {

namespace {

bool sameOption(const std::string& a, const char* b) { return platform::EqualsNoCase(a, b); }

}  // namespace

// A blank that ends an unquoted token stays in text and is skipped by the next call, while a
// closing quote is removed with its token. From "a b.d83" -x the first call returns a b.d83 and
// leaves the blank and -x. An empty pair of quotes yields an empty token but is still used up.
std::string nextToken(std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  std::string token;
  bool quoted = false;
  bool opened = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      if (!opened) {
        opened = quoted = true;
        continue;
      }
      ++at;  // the closing quote ends the token
      break;
    }
    if (c == ' ' && !quoted) break;
    token += c;
  }
  text.erase(0, at);
  return token;
}

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t at = 0; at < commandLine.size(); ++at) {
    const char c = commandLine[at];
    const bool separator = c == '"' || (c == ' ' && !quoted);
    if (c == '"') quoted = !quoted;
    if (!separator) continue;
    // An opening quote directly after a separator sits at start, so nothing is cut there and the
    // quote becomes the first character of the next piece, to be dropped below. In -d83 "a b" the
    // quote is at 5 and start stays 5; the closing quote at 9 then cuts the piece that becomes a
    // b.
    if (at != start) {
      std::string piece = commandLine.substr(start, at - start);
      if (!piece.empty() && (piece[0] == ' ' || piece[0] == '"')) piece.erase(0, 1);
      if (!piece.empty()) arguments.push_back(std::move(piece));
      start = at + 1;
    }
  }
  if (start < commandLine.size()) arguments.push_back(commandLine.substr(start));
  return arguments;
}

GaebConverter::GaebConverter() {
  // A GAEB 90 bid carries neither texts nor quantities: its reader takes the bill of the tender.
  m_working.SetTenderDocumentCallback([this] { return &m_tender; });
}

std::string GaebConverter::usageText() {
  return "\nGAEBCONV Version " QEM_GAEBCONV_VERSION
         "\n\n"
         "Parameter für D83 und D84 mischen:\n"
         " -d83 gaebD83Datei\n"
         " -d84 gaebD84Datei\n"
         " -outxml gaebXmlDatei\n"
         "\n"
         "Parameter für nicht mischen:\n"
         " -convert gaebDatei\n"
         " -outxml gaebXmlDatei\n"
         " -outgaeb90 gaeb90Datei\n"
         " -outgaeb2000 gaeb2000Datei\n"
         " -errors fehlerDatei\n";
}

int GaebConverter::converterMain(const std::vector<std::string>& arguments) {
  std::string text;
  // The quotes keep a file name with blanks together when nextToken() reads the text back, and
  // keep an empty argument in its place as an empty value.
  for (const std::string& argument : arguments) text += "\"" + argument + "\" ";
  if (!runConverter(text)) m_collector.addMessage("%s", usageText().c_str());
  return 0;
}

bool GaebConverter::runConverter(const std::string& text) {
  Options options;
  std::string rest = text;
  // Each round takes an option and its value, so an option given twice keeps its last value. A
  // round removes at least one character while a hyphen is left, so the loop ends.
  while (rest.find('-') != std::string::npos) {
    const std::string option = nextToken(rest);
    const std::string value = nextToken(rest);
    if (sameOption(option, "-d84")) options.d84 = value;
    else if (sameOption(option, "-d83")) options.d83 = value;
    else if (sameOption(option, "-convert")) options.convert = value;
    else if (sameOption(option, "-outxml")) options.outXml = value;
    else if (sameOption(option, "-outgaeb90")) options.outGaeb90 = value;
    else if (sameOption(option, "-outgaeb2000")) options.outGaeb2000 = value;
    else if (sameOption(option, "-errors")) options.errors = value;
    else if (sameOption(option, "-?") || sameOption(option, "-help")) return false;
    else m_collector.addMessage("Unbekannter Parameter: %s %s\n", option.c_str(), value.c_str());
  }
  if (!options.outGaeb90.empty()) return writeLegacy(options, options.outGaeb90, "enableGaeb90");
  if (!options.outGaeb2000.empty()) return writeLegacy(options, options.outGaeb2000, "enableGaeb2000");
  if (!options.convert.empty()) return convertToXml(options);
  return merge(options);
}

void GaebConverter::readInto(platform::gaeb::GAEB_GAEB& document, const std::string& file, bool reset) {
  if (reset) {
    document.Clear();
    document.ClearMessages();
    document.ResetOptions();
  }
  // Set after the reset, which would otherwise drop them again.
  document.SetOption("enableGaeb90");
  document.SetOption("enableGaebXml");
  document.Read(file);
  document.Check("full");
}

bool GaebConverter::writeLegacy(const Options& options, const std::string& output, const char* format) {
  if (options.errors.empty()) {
    m_collector.addMessage("Fehler: -errors ist nicht angegeben.\n");
    return false;
  }
  if (options.convert.empty()) {
    m_collector.addMessage("Fehler: -convert ist nicht angegeben.\n");
    return false;
  }
  m_working.SetOption("enableGaeb2000");
  // No reset here, since it would undo the enableGaeb2000 just set for reading.
  readInto(m_working, options.convert, false);
  m_working.SetOption("disableGaebXml");
  // Leaves the target as the one enabled format of the three: for enableGaeb90, XML and GAEB 2000
  // are switched off before GAEB 90 is switched on.
  m_working.SetOption(std::strcmp(format, "enableGaeb90") == 0 ? "disableGaeb2000" : "disableGaeb90");
  m_working.SetOption(format);
  m_working.Write(output);
  // After the write: what the target format could not carry is one of the run's messages.
  m_messagesText = writeMessagesXml(options.convert, m_working.Messages());
  m_xml.SetInternalData(m_messagesText);
  m_xml.Write(options.errors);
  return true;
}

bool GaebConverter::convertToXml(const Options& options) {
  readInto(m_working, options.convert, true);
  m_messagesText = writeMessagesXml(options.convert, m_working.Messages());
  m_xml.SetInternalData(m_messagesText);
  m_working.TransferToXml(m_xml, "3.1");
  m_xml.SetInternalData(m_messagesText);  // the transfer replaces the tree
  if (!options.outXml.empty()) m_xml.Write(options.outXml);
  return true;
}

bool GaebConverter::merge(const Options& options) {
  m_messagesText.clear();
  if (!options.d83.empty()) {
    readInto(m_tender, options.d83, true);
    m_messagesText = writeMessagesXml(options.d83, m_tender.Messages());
  }
  // The tender has to be read before this, because the callback set in the constructor gives the
  // bid's reader m_tender.
  readInto(m_working, options.d84, true);
  m_messagesText += writeMessagesXml(options.d84, m_working.Messages());
  if (!options.d83.empty()) {
    const bool tenderIsXml = platform::gaeb::DetectFileKind(options.d83) == "GAEBDAXML";
    TenderBidChecker checker(m_tender, m_working, tenderIsXml, options.d83, options.d84);
    checker.check();
    m_messagesText += "<GAEBCONV:MESSAGES_D83_D84>" + checker.report() + "</GAEBCONV:MESSAGES_D83_D84>";
  }
  // The checker has written the bid's values into m_tender by now, so the tender is what gets
  // transferred, and not before the check.
  m_tender.TransferToXml(m_xml, "3.1");
  m_xml.SetInternalData(m_messagesText);
  if (options.outXml.empty()) {
    m_collector.addMessage("Fehler: -outxml ist nicht angegeben.\n");
    return false;
  }
  m_xml.SetOptions("enableGaebXml31");
  m_xml.Write(options.outXml);
  return true;
}

}  // namespace gaebconv
