// The signature request dialog's two uses of the viewer qemView: the pre-check run that decides
// whether "Daten anzeigen" is offered (the batch request checks its files the same way), and the
// display run with the shown-data check.
#pragma once

#include <vector>

#include <QString>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCaptionDialog;
class QWidget;

// The viewer's display name that the status texts carry for "%1".
inline constexpr char kQemViewerDisplayName[] = "Varentek Quillbox Viewer";
inline constexpr UINT kQemTextDataNotShown = 5060;    // the data cannot be shown
inline constexpr UINT kQemTextViewerMissing = 5061;   // the viewer is missing or fails to start

// Language text 5060 or 5061 with every "%1" replaced by the viewer's display name.
QString CqemViewerStatusText(UINT number);

struct CqemViewerPreCheck {
  bool enabled = false;  // "Daten anzeigen"
  QString field;         // the "Daten" field: the file's path or a status text
};

// How a pre-check takes the exit code of the viewer's verification run.
enum class CqemViewerPass {
  Verified,  // exactly 0x21000001
  Positive,  // any code above 0, read as a signed number
};

// The pre-check of one data file: the file must open (else text 5060) and the viewer must be
// there (else 5061); with skipRun that is all, else the verification run ("-V" and the file)
// must start (else 5061) and end with a code pass takes (else 5060). The field holds the
// file's path when the check passes.
CqemViewerPreCheck CqemPreCheckViewerFile(const CqemString& file, bool skipRun, CqemViewerPass pass);

// The pre-check of the signature request dialog. A data file must open, the viewer must be
// there and its verification run ("-V") must end with exactly 0x21000001; with a prepared
// data set the run is skipped once file and viewer opened. Without a file, data in memory are
// offered without a run only to the banking authentication job (0x4410).
CqemViewerPreCheck CqemPreCheckViewer(const CqemString& dataFile, bool hasDataText,
                                      bool hasDataSet, DWORD jobId);

struct CqemViewerDisplay {
  CqemString dataFile;    // empty: the data text is shown through a mapping
  CqemString dataText;
  CqemString digestInfo;  // base64 DigestInfo of what will be signed; empty: no check
  HWND window = nullptr;  // the dialog's, for "/R"
  CqemCaptionDialog* dialog = nullptr;  // held modal while the viewer runs, repainted after
  QWidget* showData = nullptr;  // disabled when the file is gone
  QWidget* sign = nullptr;      // disabled when the shown data is not what will be signed
  std::vector<QWidget*> busy;   // disabled while the viewer runs, then as they were
};

// The display run: the digest check (a mismatch disables sign and broadcasts the kernel's
// alert, and the data are shown all the same), the viewer started and waited for with the
// dialog's loop running, the dialog repainted. Shows no message.
void CqemRunViewerDisplay(const CqemViewerDisplay& run);
