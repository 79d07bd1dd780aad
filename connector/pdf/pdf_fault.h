// Why a PDF step of the connector failed, for its last-error items (0x80001640 the code,
// 0x80001650 the text): the German text of a document's last-error code (pdf/pdf_errors.h) or
// of a split error number, and the failed step of a prepare or embed that pdfsealer's plain
// exports refused without saying why.
#pragma once

#include <string>

#include "platform/os/types.h"

struct CqemPdfFault {
  DWORD code = 0;
  std::string text;
};

// The text of a last-error code of the connector's PDF document or of a split error number
// (connector/pdf_splitter.h); empty for any other number.
std::string CqemPdfErrorText(DWORD code);

// Why a prepare of the document name in the input folder failed: the folders, the file, then
// the document read as the connector's driver reads it (its quick check, its load, an
// encrypted file opened with the empty user password and RC4 object keys, the trailers).
// The text names pdfsealer's message for the failure, the file or folder, and the step.
CqemPdfFault CqemPrepareFault(const std::string& inputFolder, const std::string& tempFolder, const std::string& name);

// The prepared data file (its path) could not be read after pdfsealer prepared it.
CqemPdfFault CqemPreparedFileFault(const std::string& file);

// Why an embed of the document name failed: the folders, the prepared data file, the
// signature beside it and whether it fits the room the prepared document reserves.
CqemPdfFault CqemEmbedFault(const std::string& tempFolder, const std::string& outputFolder, const std::string& name);
