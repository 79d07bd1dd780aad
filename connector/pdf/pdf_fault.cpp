// The connector's texts of PDF failures and the search for the step a refused prepare or embed
// failed in.
#include "connector/pdf/pdf_fault.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "connector/pdf/pdf_splitter.h"
#include "core/base/guard.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/kit/secure_api.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"

namespace {

namespace fs = std::filesystem;

// pdfsealer's messages for its batch errors (what its listener composes: the message, a line
// feed, the document or folder).
constexpr char kInvalidDocument[] = "Ungültiges Dokument!";
constexpr char kMissingDocument[] = "Fehlendes Dokument!";
constexpr char kPermission[] = "PermissionError!";
constexpr char kOutFile[] = "OutFileError!";
constexpr char kNoInputFolder[] = "Kein Eingangsverzeichnis angegeben!";
constexpr char kNoTempFolder[] = "Kein Arbeitsverzeichnis angegeben!";
constexpr char kNoOutputFolder[] = "Kein Ausgabeverzeichnis angegeben!";
constexpr char kUnexpected[] = "Unerwarteter Fehler!";

// The table below has a single text for kErrorNotOpened that covers both causes. DocumentFault
// knows which of its two steps refused, so it passes one of these narrower texts under that same
// code.
constexpr char kPasswordText[] = "Das Dokument ist verschlüsselt und lässt sich nur mit einem Kennwort öffnen.";
constexpr char kCipherText[] =
    "Das Dokument ist mit einem Verfahren verschlüsselt, das hier nicht unterstützt wird (nur RC4).";

// Library codes and the splitter's codes share this table and are searched from the top, so a
// number entered twice would only ever give its first text.
constexpr std::pair<DWORD, const char*> kCodeTexts[] = {
    {qem::pdf::kErrorFileAccess, "Die Datei oder ihr Dokumentkatalog ist nicht lesbar."},
    {qem::pdf::kErrorNoPageTree, "Der Seitenbaum des Dokuments fehlt."},
    {qem::pdf::kErrorPageTreeLoop, "Der Seitenbaum des Dokuments enthält sich selbst."},
    {qem::pdf::kErrorNotPdf, "Die Datei ist kein PDF-Dokument."},
    {qem::pdf::kErrorNoForm, "Das Dokument hat kein Formular."},
    {qem::pdf::kErrorNoFieldList, "Das Formular des Dokuments hat keine Feldliste."},
    {qem::pdf::kErrorNoStartxref, "Der Verweis startxref fehlt."},
    {qem::pdf::kErrorNoEndOfFile, "Das Dateiende-Kennzeichen %%EOF fehlt."},
    {qem::pdf::kErrorXref, "Die Querverweise des Dokuments sind nicht lesbar."},
    {qem::pdf::kErrorTrailer, "Der Trailer des Dokuments ist nicht lesbar."},
    {qem::pdf::kErrorNoCatalog, "Der Dokumentkatalog fehlt."},
    {qem::pdf::kErrorNotOpened,
     "Das Dokument lässt sich nicht öffnen: es ist verschlüsselt und braucht ein Kennwort oder ein Verfahren, das hier "
     "nicht unterstützt wird."},
    {qem::pdf::kErrorFormMalformed, "Das Formular des Dokuments ist fehlerhaft."},
    {qem::pdf::kErrorPageNotFound, "Die Seite gibt es im Dokument nicht."},
    {qem::pdf::kErrorBadArgument, "Ein Argument ist ungültig, oder es ist kein Dokument geladen."},
    {kCqemSplitBadNames, "Die Namen der Ausgabedateien lassen sich nicht bilden."},
    {kCqemSplitNoByteRange, "Das Dokument ist nicht lesbar oder hat keine unterschriebenen Bereiche."},
    {kCqemSplitBadRanges, "Die unterschriebenen Bereiche passen nicht zum Dokument."},
    {kCqemSplitNotWritten, "Eine Ausgabedatei lässt sich nicht schreiben."},
    {kCqemSplitChangedAfter, "Das Dokument wurde nach dem Unterschreiben geändert."},
    {kCqemSplitEarlierNotValid, "Eine frühere Unterschrift des Dokuments ist nicht gültig."},
    {kCqemSplitValueBroken,
     "Der Unterschriftswert ist beschädigt: er enthält Zeichen, die keine Hexadezimalziffern sind."},
};

// A separator is added only where one is needed: "in" and "a.pdf" give "in/a.pdf", "in/" gives the
// same, and an empty folder leaves the bare name.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

// The error_code overload keeps a failed lookup from throwing; it counts as no folder, as does an
// empty path.
bool IsFolder(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && fs::is_directory(path, ignored);
}

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// pdfsealer's message, the file or folder it is about, and the step's text when there is one.
CqemPdfFault Fault(DWORD code, const char* message, const std::string& subject, const std::string& step = {}) {
  CqemPdfFault fault{code, std::string(message) + "\n" + subject};
  // A code without a table text arrives here as an empty step, and the message then ends after the
  // subject with no trailing line feed.
  if (!step.empty()) fault.text += "\n" + step;
  return fault;
}

// Repeats the driver's open and load on a fresh document in the same order and stops at the first
// step that refuses. Code 0 means the document reads; the caller depends on that.
CqemPdfFault DocumentFault(CPDFDoc& doc, const std::string& path, const std::string& name) {
  const auto failed = [&](DWORD code) { return Fault(code, kInvalidDocument, name, CqemPdfErrorText(code)); };
  if (!doc.PreLoad(path.c_str())) return failed(doc.GetLastErrorCode());
  if (!doc.Load(path.c_str())) {
    const DWORD code = doc.GetLastErrorCode();
    // A refused load may leave no error code, and passing on kErrorNone would look like success to
    // the caller. kErrorNotLoaded has no text in the table, so both become kErrorNotOpened.
    return failed(code == qem::pdf::kErrorNone || code == qem::pdf::kErrorNotLoaded ? qem::pdf::kErrorNotOpened : code);
  }
  if (doc.IsEncrypted()) {
    // The kit has to be loaded before the file is opened again with the empty user password.
    // Either one failing is reported as a password need.
    if (!CqemSecureApi::Instance().Load() || !doc.OpenEncrypted(path.c_str(), "", 0))
      return Fault(qem::pdf::kErrorNotOpened, kInvalidDocument, name, kPasswordText);
    if (!doc.CanCipher()) return Fault(qem::pdf::kErrorNotOpened, kInvalidDocument, name, kCipherText);
  }
  // What the trailer check finds is read from the document's last error, so that code is tested
  // only afterwards.
  doc.CheckTrailers();
  if (doc.GetLastErrorCode() != qem::pdf::kErrorNone) return failed(doc.GetLastErrorCode());
  return {};
}

}  // namespace

std::string CqemPdfErrorText(DWORD code) {
  for (const auto& [number, text] : kCodeTexts)
    if (number == code) return text;
  return {};
}

// Meant for a prepare that was already refused: it returns a fault even when every check passes.
// Checks go from the folders to the file to its content, so the first broken precondition is the
// one named. A missing a.pdf gives "Fehlendes Dokument!", a line feed and "a.pdf".
CqemPdfFault CqemPrepareFault(const std::string& inputFolder, const std::string& tempFolder, const std::string& name) {
  if (!IsFolder(inputFolder)) return Fault(qem::pdf::kErrorBadArgument, kNoInputFolder, inputFolder);
  if (!IsFolder(tempFolder)) return Fault(qem::pdf::kErrorBadArgument, kNoTempFolder, tempFolder);
  const std::string path = Join(inputFolder, name);
  if (name.empty() || !IsFile(path)) return Fault(qem::pdf::kErrorFileAccess, kMissingDocument, name);
  // Existing is not the same as readable, so the file is opened once for reading; the temporary
  // stream closes again at once.
  if (!std::ifstream(path, std::ios::binary)) return Fault(qem::pdf::kErrorFileAccess, kPermission, name);
  try {
    CPDFDoc doc;
    CqemPdfFault fault = DocumentFault(doc, path, name);
    if (fault.code != 0) return fault;
  } catch (...) {
    return qem::Caught(__func__, Fault(qem::pdf::kErrorBadArgument, kInvalidDocument, name));
  }
  // The document reads as the driver reads it: what pdfsealer refused lies beyond it.
  return Fault(qem::pdf::kErrorBadArgument, kUnexpected, name);
}

// Checks nothing itself; the caller must already know that the prepared file is at fault.
CqemPdfFault CqemPreparedFileFault(const std::string& file) {
  return Fault(qem::pdf::kErrorBadArgument, kOutFile, file);
}

// The counterpart for a refused embed, likewise ending in a fault whatever the checks find.
CqemPdfFault CqemEmbedFault(const std::string& tempFolder, const std::string& outputFolder, const std::string& name) {
  if (!IsFolder(tempFolder)) return Fault(qem::pdf::kErrorBadArgument, kNoTempFolder, tempFolder);
  if (!IsFolder(outputFolder)) return Fault(qem::pdf::kErrorBadArgument, kNoOutputFolder, outputFolder);
  // With "work" and "B" the bytes to be signed are in work/B.tmp and the signature in
  // work/B.tmp.p7s.
  const std::string prepared = Join(tempFolder, name) + ".tmp";
  // An empty name is refused first, since it would otherwise look for a file called just ".tmp" in
  // the folder.
  if (name.empty() || !IsFile(prepared)) return Fault(qem::pdf::kErrorBadArgument, kMissingDocument, name + ".tmp");
  if (!IsFile(prepared + ".p7s")) return Fault(qem::pdf::kErrorBadArgument, kMissingDocument, name + ".tmp.p7s");
  try {
    CPDFDoc doc;
    doc.SetTempDir(tempFolder.c_str());
    // Takes the base name without ".tmp", as the driver's prepare and embed calls do.
    if (!doc.SignatureFits(Join(tempFolder, name).c_str()))
      return Fault(qem::pdf::kErrorSignatureTooLarge, kPdfSignatureTooLargeText, name + ".tmp.p7s");
  } catch (...) {
    return qem::Caught(__func__, Fault(qem::pdf::kErrorBadArgument, kOutFile, name));
  }
  // Both inputs exist and the signature fits, so what remains is blamed on the output file.
  return Fault(qem::pdf::kErrorBadArgument, kOutFile, name);
}
