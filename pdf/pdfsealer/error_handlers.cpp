// The batch signer's listener of the module's own steps: the message of a report, composed and
// kept only as the last one.
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"

namespace {

const char* ErrorText(int code) {
  switch (code) {
    case 1: return "Benutzerabbruch!";
    case 2: return "Ungültiges Dokument!";
    case 3: return "Fehlendes Dokument!";
    case 4: return "PermissionError!";
    case 5: return "OutFileError!";
    case 6: return "Kein Eingangsverzeichnis angegeben!";
    case 7: return "Kein Arbeitsverzeichnis angegeben!";
    case 8: return "Kein Ausgabeverzeichnis angegeben!";
    case 9: return "Kein Zertifikat-Token angegeben!";
    case 10: return "Unerwarteter Fehler!";
    case 11: return kPdfSignatureTooLargeText;
    default: return "Unbekannter Fehler!";
  }
}

}  // namespace

void CqemTestErrorHandler::ReportError(int code, const std::string& text) {
  m_lastMessage = std::string(ErrorText(code)) + "\n" + text;
}
