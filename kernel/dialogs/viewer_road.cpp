// The signature request dialog's pre-check and display runs of the viewer.
#include "kernel/dialogs/viewer_road.h"

#include <fstream>
#include <utility>

#include <QWidget>

#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/wait_for_process.h"
#include "kernel/jobs/viewer_start.h"
#include "platform/contract/job_ids.h"
#include "platform/os/handles.h"

namespace {


bool OpensForReading(const CqemString& path) {
  return !path.IsEmpty() && std::ifstream(path.GetText(), std::ios::binary).is_open();
}

CqemString QuotedViewer() {
  CqemString line("\"");
  line.AppendString(CqemViewerPath());
  line.Append("\"");
  return line;
}

// Closes the run's handles whichever way it ends.
struct Started {
  HANDLE process = nullptr, thread = nullptr;
  ~Started() {
    if (thread) static_cast<void>(CloseHandle(thread));
    if (process) static_cast<void>(CloseHandle(process));
  }
};

}  // namespace

QString CqemViewerStatusText(UINT number) {
  QString text = CqemDialogText(number);
  return text.replace(QStringLiteral("%1"), QString::fromUtf8(kQemViewerDisplayName));
}

CqemViewerPreCheck CqemPreCheckViewerFile(const CqemString& file, bool skipRun, CqemViewerPass pass) {
  CqemViewerPreCheck result;
  if (!OpensForReading(file)) {
    result.field = CqemViewerStatusText(kQemTextDataNotShown);
    return result;
  }
  result.field = CqemToQString(file);
  if (!OpensForReading(CqemViewerPath())) {
    result.field = CqemViewerStatusText(kQemTextViewerMissing);
    return result;
  }
  if (skipRun) {
    result.enabled = true;
    return result;
  }
  CqemString line = QuotedViewer();
  line.Append(" -V \"").AppendString(file).Append("\"");
  Started run;
  if (!CqemStartViewer(line, run.process, run.thread)) {
    result.field = CqemViewerStatusText(kQemTextViewerMissing);
    return result;
  }
  const DWORD code = CqemPollViewerExit(run.process);
  if (pass == CqemViewerPass::Verified ? code == QEM_S_OK : CqemSucceeded(code))
    result.enabled = true;
  else
    result.field = CqemViewerStatusText(kQemTextDataNotShown);
  return result;
}

CqemViewerPreCheck CqemPreCheckViewer(const CqemString& dataFile, bool hasDataText,
                                      bool hasDataSet, DWORD jobId) {
  if (dataFile.IsEmpty()) {
    CqemViewerPreCheck result;
    if (hasDataText && jobId == QEMJOB_JOB_HBCIAUTHENTICATE) {
      result.enabled = true;
      result.field = CqemDialogText(9713, "Es sind Daten vorhanden!");
    } else {
      result.field = CqemViewerStatusText(kQemTextDataNotShown);
    }
    return result;
  }
  // A prepared data set is shown in the kernel's details dialog, not by the viewer.
  return CqemPreCheckViewerFile(dataFile, hasDataSet, CqemViewerPass::Verified);
}

void CqemRunViewerDisplay(const CqemViewerDisplay& run) {
  CqemString line = QuotedViewer();
  CqemViewerMapping mapping;
  if (!run.dataFile.IsEmpty()) {
    if (!OpensForReading(run.dataFile)) {
      if (run.showData) run.showData->setEnabled(false);
      return;
    }
    line.AppendString(CqemViewerWindowSwitch(run.window));
    line.Append(" /X /TOP /Option=S-V- \"").AppendString(run.dataFile).Append("\"");
  } else if (CqemSucceeded(mapping.Create(run.dataText))) {
    line.Append(" /L135").AppendString(CqemViewerWindowSwitch(run.window));
    line.Append(" /X /TOP /Option=S-V-").AppendString(mapping.Switches());
  }

  if (!run.digestInfo.IsEmpty()) {
    CqemShownDigest check = run.dataFile.IsEmpty()
                                ? CqemCheckShownData(run.digestInfo, run.dataText)
                                : CqemCheckShownFile(run.digestInfo, run.dataFile);
    // A file whose digest cannot be made is checked by the data in memory, when there are any.
    if (check == CqemShownDigest::Differs && !run.dataFile.IsEmpty() && !run.dataText.IsEmpty() &&
        !OpensForReading(run.dataFile))
      check = CqemCheckShownData(run.digestInfo, run.dataText);
    if (check == CqemShownDigest::Differs) {
      if (run.sign) run.sign->setEnabled(false);
      CqemBroadcastViewerAlert();
    }
  }

  Started started;
  if (!CqemStartViewer(line, started.process, started.thread)) return;
  std::vector<std::pair<QWidget*, bool>> states;
  for (QWidget* button : run.busy) {
    if (!button) continue;
    states.emplace_back(button, button->isEnabled());
    button->setEnabled(false);
  }
  CqemWaitForProcess(started.process, run.dialog);
  for (auto& [button, enabled] : states) button->setEnabled(enabled);
  if (run.dialog) run.dialog->Redraw();
}
