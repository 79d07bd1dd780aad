// The PDF jobs on the PDF signing module pdfsealer: 0x80010001 prepares a document (its data file
// and the DigestInfo to sign), 0x8001000F embeds the signature put beside the data file. The
// module is loaded at the first PDF job from the connector's own folder and kept.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

struct CqemConnectorState;

// pdfsealer's plain entry points; each null when the module lacks it.
struct CqemSealerBinding {
  HMODULE module = nullptr;
  BYTE (*setInputFileDir)(const char*) = nullptr;
  BYTE (*setOutputFileDir)(const char*) = nullptr;
  BYTE (*setTempFileDir)(const char*) = nullptr;
  BYTE (*setSignatureVariable)(const char*, const char*) = nullptr;
  BYTE (*prepareDocuments)(const char*, const char*) = nullptr;
  BYTE (*selectToken)(const char*) = nullptr;
  BYTE (*encodeDocuments)(const char*) = nullptr;
  void (*reset)() = nullptr;
};

// pdfsealer from the connector's own folder, loaded once and kept; with installFallback the
// installation folder is tried next. Null when it cannot be loaded.
const CqemSealerBinding* CqemLoadSealer(const CqemConnectorState& state, bool installFallback);

// KAVR_SetJob of a negative id: 0x21000001 for the two PDF jobs once pdfsealer is loaded,
// 0xE100FFFC when it cannot be, 0xE100FFF0 for other negative ids.
DWORD CqemPdfSetJob(CqemConnectorState& state, LONG jobId);
// KAVR_SetData of a PDF job: named items (folders, signature variables) and the input file,
// container and hash items.
DWORD CqemPdfSetData(CqemConnectorState& state, const VARIANT& dataId, const VARIANT& value);
// KAVR_DoJob of a PDF job: the prepare or embed step's result. A step pdfsealer refused keeps
// the failed step's code and text for the PDF error items.
DWORD CqemPdfDoJob(CqemConnectorState& state);
// KAVR_GetData of the prepare job: the data file's name (0x80001040) or the base64 DigestInfo
// (0x800010B0) into *out; of both PDF jobs the PDF error items (below).
DWORD CqemPdfGetData(CqemConnectorState& state, DWORD dataId, VARIANT* out);
// The PDF error items, of any job outside the second connector's mode and of the PDF jobs:
// 0x80001630 the driver's status word, 0x80001640 the last-error code (or split error number),
// both VT_UI4, and 0x80001650 the text that says why (VT_BSTR, empty without a failure).
bool CqemIsPdfErrorItem(DWORD dataId) noexcept;
void CqemReadPdfErrorItem(const CqemConnectorState& state, DWORD dataId, VARIANT* out);
// Forgets the prepared document's data file name and DigestInfo (every KAVR_SetJob).
void CqemPdfForgetPrepared(CqemConnectorState& state) noexcept;
