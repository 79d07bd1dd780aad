// CUPS queues in place of the spooler's printers (Cleaner slots 3 to 5) and the printer removal.
#include "tools/setupclean/printers.h"

#include <cups/cups.h>

#include <algorithm>

#include "tools/setupclean/process_killer.h"
#include "tools/setupclean/setupclean_ids.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

// The suite's own drivers, the ones that carry the maker's name.
constexpr const char* kSuiteDrivers[] = {"Varentek PDF Producer Driver",
                                         "Varentek TIFF Producer Driver"};

// Names as the spooler spelled them. RemoveProducerPrinters turns them into queue names before it
// compares, so new entries are written with blanks.
constexpr const char* kProducerPrinters[] = {
    "Varentek PDF Producer", "Varentek TIFF Producer",     "Quorel PDF Producer",
    "Quorel TIFF Producer",  "3-Heights(TM) PDF Producer", "3-Heights(TM) TIFF Producer"};
// Compared unchanged with a queue's make-and-model, blanks included. This finds a producer queue
// that was given another name.
constexpr const char* kProducerDrivers[] = {
    "Varentek PDF Producer Driver",      "Varentek TIFF Producer Driver",
    "Quorel PDF Producer Driver",        "Quorel TIFF Producer Driver",
    "3-Heights(TM) PDF Producer Driver", "3-Heights(TM) TIFF Producer Driver"};

// A queue name cannot hold blanks: the spooler's printer name with blanks as '_'.
std::string QueueName(std::string printer) {
  // Only blanks change: "3-Heights(TM) PDF Producer" becomes "3-Heights(TM)_PDF_Producer".
  std::replace(printer.begin(), printer.end(), ' ', '_');
  return printer;
}

// Exact, case-sensitive comparison of the whole text. The entries are C strings, compared by
// content because text is a std::string.
template <class List>
bool IsIn(const std::string& text, const List& list) {
  return std::any_of(std::begin(list), std::end(list),
                     [&](const char* entry) { return text == entry; });
}

}  // namespace

// Asks CUPS for two attributes per printer and folds the flat attribute list of the answer into
// records. No answer gives an empty list, which callers cannot tell from a system without
// printers.
std::vector<PrinterRecord> ListPrinters() {
  std::vector<PrinterRecord> printers;
  cupsSetServer(nullptr);  // CUPS_SERVER as it is now, not as a first call found it
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  static const char* const kAttributes[] = {"printer-name", "printer-make-and-model"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                kAttributes);
  // cupsDoRequest frees the request itself, so only the response is left to delete.
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (!response) return printers;
  PrinterRecord current;
  // Closes the current group. A group without a printer-name, such as the operation attributes at
  // the head of the answer, leaves no record, and the reset keeps one printer's driver from
  // passing to the next.
  auto flush = [&] {
    if (!current.name.empty()) printers.push_back(current);
    current = {};
  };
  for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute;
       attribute = ippNextAttribute(response)) {
    const char* name = ippGetName(attribute);
    if (!name) {  // the separator between two printers' groups
      flush();
      continue;
    }
    const std::string_view key = name;
    if (key == "printer-name") current.name = ippGetString(attribute, 0, nullptr);
    if (key == "printer-make-and-model") current.driver = ippGetString(attribute, 0, nullptr);
  }
  // No separator need follow the last printer, so its record is stored here.
  flush();
  ippDelete(response);
  return printers;
}

bool DeletePrinterQueue(const std::string& name) {
  // Purging drops every job, held or pending, with its files.
  cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), CUPS_JOBID_ALL, 1);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", name.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  // The response body is not needed and is dropped at once; the outcome is read from
  // cupsLastError, so no other CUPS call may come between.
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  // The successful IPP statuses have the lowest values, up to OK_CONFLICTING; the errors lie above
  // them.
  const bool deleted = cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
  Trace((deleted ? "Printer removed: " : "Printer not removed: ") + name + " (" +
        cupsLastErrorString() + ")");
  return deleted;
}

// Goes by driver alone, so a renamed queue is found too, while queues with the Quorel or 3-Heights
// drivers stay. ListPrinters answers a finished copy, so deleting inside the loop does not disturb
// it.
void Cleaner::RemoveSuitePrinters() {
  for (const PrinterRecord& printer : ListPrinters())
    if (IsIn(printer.driver, kSuiteDrivers)) RemovePrinter(printer);
}

void Cleaner::RemovePrintersByDriver(const std::string& driverName) {
  // A queue without a make-and-model has an empty driver here; without this check an empty name
  // would match and delete all such queues.
  if (driverName.empty()) return;
  for (const PrinterRecord& printer : ListPrinters())
    if (printer.driver == driverName) RemovePrinter(printer);
}

void Cleaner::RemovePrinter(const PrinterRecord& printer) { DeletePrinterQueue(printer.name); }

// Works in two steps: end the file handler, then delete each queue that matches by name or by
// driver. Failed deletions are only traced and do not stop the loop.
DWORD RemoveProducerPrinters(bool, const std::string& installFolder) {
  // The print file handler holds the producer's output; it ends first.
  for (int attempt = 0; attempt < kMaxFileHandlerAttempts; ++attempt) {
    // Each round searches again and ends one instance. The loop stops when none is found, when one
    // cannot be ended, or after kMaxFileHandlerAttempts rounds. The lower-case name is fine, since
    // the finder ignores case.
    const CqemProcessFinder finder(installFolder);
    DWORD processId = 0;
    if (!finder.FindProcess(processId, "qemfilehandler1.exe") ||
        !CqemKillProcess(finder, processId))
      break;
  }
  std::vector<std::string> queues;
  for (const char* printer : kProducerPrinters) queues.push_back(QueueName(printer));
  for (const PrinterRecord& printer : ListPrinters()) {
    const bool byName = std::find(queues.begin(), queues.end(), printer.name) != queues.end();
    if (byName || IsIn(printer.driver, kProducerDrivers)) DeletePrinterQueue(printer.name);
  }
  return QEM_S_OK;
}

}  // namespace setupclean
