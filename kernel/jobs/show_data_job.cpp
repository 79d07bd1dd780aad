// Showing a file or data in the viewer (0x4900): the job's result is the viewer's exit code.
#include "kernel/jobs/workflow_job.h"

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/viewer_start.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/handles.h"

namespace {

constexpr char kDisplaySwitches[] = " /X /TOP /Option=S-V-";

// Text of an item, empty when it is absent or no text.
bool ReadText(CqemWrapIqemJob& job, DWORD id, CqemString& out) {
  return CqemSucceeded(job.GetString(id, out));
}

// A shown file or data whose digest is not the one to be signed is still shown, so the user
// sees what was handed over; the alert tells the watching processes.
void AlertOnMismatch(CqemShownDigest check) {
  if (check == CqemShownDigest::Differs) CqemBroadcastViewerAlert();
}

}  // namespace

DWORD CqemDataJob::ShowData(CqemWrapIqemJob& job) {
  CqemString line("\"");
  line.AppendString(CqemViewerPath());
  line.Append("\"");
  const HWND parent = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(job.GetParentWindow()));
  if (parent) line.AppendString(CqemViewerWindowSwitch(parent));

  CqemViewerMapping mapping;
  CqemString input;
  if (!ReadText(job, QEMJOB_NP_INPUTDATA, input)) {
    CqemString file;
    if (!ReadText(job, QEMJOB_NP_INPUTFILENAME, file)) return QEM_E_INVALID_PARAMETER;
    CqemString digest;
    if (ReadText(job, QEMJOB_NP_DATADIGEST, digest)) AlertOnMismatch(CqemCheckShownFile(digest, file));
    line.Append(kDisplaySwitches).Append(" \"").AppendString(file).Append("\"");
  } else {
    CqemString data;
    if (data.Base64Decode(input) != 1 || data.IsEmpty()) return QEM_E_INVALID_PARAMETER;
    CqemString digest;
    if (ReadText(job, QEMJOB_NP_INPUTDATADIGEST, digest))
      AlertOnMismatch(CqemCheckShownData(digest, data));
    const DWORD made = mapping.Create(data);
    if (!CqemSucceeded(made)) return made;
    line.Append(kDisplaySwitches).AppendString(mapping.Switches());
  }

  HANDLE process = nullptr, thread = nullptr;
  if (!CqemStartViewer(line, process, thread)) return 0;
  const DWORD code = CqemPollViewerExit(process);
  static_cast<void>(CloseHandle(thread));
  static_cast<void>(CloseHandle(process));
  return code;
}
