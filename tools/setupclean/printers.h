// The print system's queues (CUPS): listing, and the removal of the suite's printers.
//
// The Windows spooler's printer, driver, port-monitor and print-processor records are CUPS
// queues here: a queue's driver name is its make-and-model (the PPD's NickName). Drivers,
// monitors and processors have no records of their own, so only queues and their jobs go.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"
#include "tools/setupclean/cleaner.h"

namespace setupclean {

// The local queues with their drivers; empty when the print system cannot be reached.
std::vector<PrinterRecord> ListPrinters();

// Purges the queue's jobs and deletes the queue; true when the queue is gone.
bool DeletePrinterQueue(const std::string& name);

// The suite's producer printers (by queue name, blanks written as '_', or by driver name, both
// exact): their jobs and queues go; the print file handler of the installation folder is ended
// first. Answers the suite's success code in every case.
DWORD RemoveProducerPrinters(bool is64, const std::string& installFolder);

}  // namespace setupclean
