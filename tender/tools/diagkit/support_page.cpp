/*
 * Writes the support request as a local HTML page and has the desktop open it; the report sits in
 * a hidden form field and leaves the machine when the user presses the page's button. Contact data
 * comes from the registry, with defaults for each edition. Opening reports its outcome as a page
 * path and a handler answer, which browserFailureText() turns into the user's message. Saving the
 * report to a file is separate from all this.
 */
#include "tender/tools/diagkit/support_page.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/os/descriptor_io.h"
#include "platform/os/registry.h"
#include "platform/os/shell_execute.h"
#include "platform/os/replacement_file.h"
#include "tender/tools/diagkit/system_collect.h"

namespace diagkit {

namespace {

constexpr char kSettingsKey[] = "SOFTWARE\\Quillbox\\DiagKit";

// A value that is missing, empty, not a string or too long for the buffer gives the fallback.
std::string setting(const char* name, const std::string& fallback) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, value, &size) ==
          ERROR_SUCCESS &&
      value[0] != '\0')
    return value;
  return fallback;
}

// A quote in the report would otherwise end the value attribute and cut the message there. Each
// source character is looked at once, so the ampersands put in here are not escaped again. UTF-8
// bytes pass through unchanged.
std::string attributeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Why xdg-open did not open the page, by its answer (xdg-open(1)).
std::string handlerFault(int answer) {
  // Answer 0 does not get here: browserFailureText() returns before it asks.
  switch (answer) {
    case -1:
      return "xdg-open ist nicht installiert";
    case 3:
      // The literal is split because a hex escape takes in every hex digit that follows, and "f"
      // is one.
      return "xdg-open fand kein Programm, das die Seite \xC3\xB6"
             "ffnet";
    case 4:
      return "der Browser meldete einen Fehler";
    default:
      return "xdg-open endete mit dem Code " + std::to_string(answer);
  }
}

}  // namespace

SupportSettings SupportSettings::forEdition(bool morvaneEdition) {
  const SupportSettings defaults =
      morvaneEdition ? SupportSettings{"https://support.morvane.de/cgi-bin/taveno-support.html",
                                       "+49 800 6678263", "support@morvane.de"}
                     : SupportSettings{"https://support.pelmoware.de/cardsupport.html",
                                       "+49 800 7356966", "support@pelmoware.de"};
  // Each value falls back on its own, so a machine can set just the hotline and keep the other
  // defaults. The check below replaces only the form target; a hotline or mail address that was
  // set stays.
  SupportSettings settings{setting("FormTarget", defaults.formTarget),
                           setting("Hotline", defaults.hotline), setting("Mail", defaults.mail)};
  // The report goes to the support only encrypted.
  if (settings.formTarget.rfind("https://", 0) != 0) settings.formTarget = defaults.formTarget;
  return settings;
}

bool saveReport(const std::string& path, const std::string& report) {
  // Written beside the file and renamed over it: a failed save leaves the old report whole.
  platform::ReplacementFile file;
  if (file.Open(path) != 0) return false;
  // Commit() runs only when the whole report was written, so a partial file is not put in place of
  // the old one.
  return platform::WriteAll(file.Descriptor(), report) && file.Commit() == 0;
}

std::string supportPage(const std::string& report, const SupportSettings& s) {
  std::string page;
  for (const char* line :
       {"<html>", "<head>", "<title>Support-Anfrage - Schritt 1</title>", "</head>",
        "<body style=\"font: 12px Verdana, Geneva, Arial, Helvetica, sans-serif;\">",
        "<table width=\"500\" border=\"0\" align=\"center\" style=\"font: 12px Verdana, Geneva, "
        "Arial, Helvetica, sans-serif;\"><tr><td>",
        "<div>", "<strong>Schritt 1 - Support-Daten senden</strong>", "</div>", "<br>", "<div>",
        "Damit die Informationen an unseren Support weitergeleitet werden k\xC3\xB6nnen,<br>",
        "muss eine Internet-Verbindung bestehen.", "</div>", "<br>", "<div>",
        "Wenn Sie mit dem Internet verbunden sind, klicken Sie bitte auf die<br>",
        "Schaltfl\xC3\xA4" "che \"Support-Daten senden\".", "</div>"})
    page += std::string(line) + "\n";
  page += "<form action=\"" + attributeText(s.formTarget) + "\" method=\"Post\" name=\"support\">\n";
  // The whole report travels in this one field, line breaks included.
  page += "<input type=\"hidden\" name=\"message\" value=\"" + attributeText(report) + "\">\n";
  for (const char* line :
       {"<!-- User Anzeige -->", "<br>", "<div align=\"center\">",
        "<input type=\"submit\" name=\"go\" value=\"Support-Daten senden\">", "</div>", "<br><br>",
        "<div style=\"font-size: 11px;\">",
        "Sie haben noch eine Frage? Sie erreichen unsere Hotline telefonisch unter<br>"})
    page += std::string(line) + "\n";
  // These two can come from the registry, so they are escaped like the report.
  page += attributeText(s.hotline) + " oder per E-Mail unter der Adresse <a href=\"mailto:" +
          attributeText(s.mail) + "\">" + attributeText(s.mail) + "</a>.\n";
  for (const char* line : {"</div>", "</td></tr></table>", "</form>", "</body>", "</html>"})
    page += std::string(line) + "\n";
  return page;
}

std::string openSupportPage(const std::string& report, const SupportSettings& settings,
                            int* handlerAnswer) {
  // Preset for the early returns, where no handler was asked. The caller has to look at the empty
  // path first, as -1 by itself reads as xdg-open not being installed.
  if (handlerAnswer) *handlerAnswer = -1;
  // A folder of our own each time: a name in the shared temporary folder could be taken, or
  // be a link, before we write.
  std::string folder = temporaryFolder() + "/diagkit-XXXXXX";
  // mkdtemp replaces the six X in the string's own buffer, so from here on folder holds the real
  // name. The new folder is open to its owner only.
  if (!mkdtemp(folder.data())) return {};
  const std::string page = folder + "/support.html";
  // Mode 0600 lets only the user read the page, which holds the system data.
  const int fd = platform::CreateNewFile(page, 0600);
  if (fd < 0) return {};
  const bool written = platform::WriteAll(fd, supportPage(report, settings));
  // The close stands first in the condition so that the descriptor is closed even when the write
  // failed.
  if (!platform::CloseDescriptor(fd) || !written) return {};
  // The page stays where it is either way: without a browser the user opens it later.
  const int answer = platform::OpenWithDesktopHandler(page, kHandlerWaitMs);
  if (handlerAnswer) *handlerAnswer = answer;
  return page;
}

std::string browserFailureText(const std::string& page, int handlerAnswer,
                               const SupportSettings& settings) {
  const std::string reach = "Sie erreichen unsere Hotline auch telefonisch unter " +
                            settings.hotline + " oder per E-Mail unter " + settings.mail + ".";
  // Tested before the answer, because without a page there is no path to show; the user gets the
  // temporary folder and the hotline instead.
  if (page.empty())
    return "Die Support-Seite konnte im tempor\xC3\xA4ren Verzeichnis " + temporaryFolder() +
           " nicht geschrieben werden.\n\n" + reach;
  if (handlerAnswer == 0) return {};
  return "Es konnte kein Browser gestartet werden: " + handlerFault(handlerAnswer) +
         ".\n\nDie Support-Seite mit Ihren Systemdaten liegt unter\nfile://" + page +
         "\n\n\xC3\x96"
         "ffnen Sie diese Adresse in einem Browser, um die Daten an den Support zu senden. " +
         reach;
}

}  // namespace diagkit
