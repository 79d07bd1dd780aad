// The time stamp of a file (0x2011): the time-stamp front module's answer over the file,
// checked against the file before it is stored beside it as ".tsr" (".tsm" for format 1).
#include "core/config/module_job_ids.h"
#include "kernel/jobs/workflow_job.h"

#include <cstdio>
#include <string>

#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/tsp_request.h"
#include "core/timestamp/time_stamp_token.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

constexpr LONG kClosingMessage = 0x20000000;
constexpr LONG kDefaultWait = 30;
constexpr LONG kDefaultWaitAsked = 2;  // the user is there to ask for a longer one
constexpr UINT kTextStamped = 5155;
constexpr UINT kTextInputUnreadable = 10400;
constexpr UINT kTextNoInputFile = 10401;
constexpr UINT kStyleExclamation = 0x30;
constexpr UINT kStyleInformation = 0x40;
constexpr UINT kAbortRetryIgnore = 2;
constexpr int kRetry = 4;
CqemString FailedText() {
  return CqemKernelTextOr(kQemTextTspFailed, "Fehler beim Einholen eines Zeitstempels.");
}

// The input is missing or cannot be read: that is said with its name, not blamed on the
// authority, which was never asked.
void ShowUnreadableInput(const CqemString& file, const CqemString& caption) {
  std::string text =
      file.IsEmpty()
          ? CqemKernelTextOr(kTextNoInputFile, "F\xC3\xBCr den Zeitstempel wurde keine Datei angegeben.").GetText()
          : CqemKernelTextOr(kTextInputUnreadable,
                             "Die Datei \xE2\x80\x9E%1\xE2\x80\x9C kann nicht gelesen werden: Sie ist nicht "
                             "vorhanden, oder das Lesen ist nicht erlaubt. Es wurde kein Zeitstempel eingeholt.")
                .GetText();
  if (const auto at = text.find("%1"); at != std::string::npos)
    text.replace(at, 2, std::string(file.GetText(), file.GetLength()));
  static_cast<void>(CqemKernelMessageBox(text.c_str(), kStyleExclamation, caption.GetText()));
}

void Show(UINT number, const CqemString& caption, UINT style) {
  const CqemString text = number == kQemTextTspFailed ? FailedText() : CqemKernelText(number);
  static_cast<void>(CqemKernelMessageBox(text.GetText(), style, caption.GetText()));
}

// The answer as the module gave it, created or overwritten: true when all of it is written.
bool WriteAnswer(const CqemString& name, const CqemString& answer) {
  std::FILE* file = std::fopen(name.GetText(), "wb");
  if (!file) return false;
  const bool written =
      std::fwrite(answer.GetData(), 1, answer.GetLength(), file) == answer.GetLength();
  return std::fclose(file) == 0 && written;
}

// One request with wait w: 0x21000001 with the checked answer in answer; the request's
// 0xE100FFF5; 0xE100FFFF for any other failure, an answer that is not a valid time stamp or
// one whose imprint is not the file's.
DWORD Attempt(CqemTspRequest& request, LONG wait, const CqemString& file, CqemString& answer) {
  request.m_lTimeout = wait;
  answer.Free();
  const DWORD status = request.Request(answer, 0);
  if (!CqemSucceeded(status)) return status == QEM_E_CANCELLED ? status : QEM_E_EXCEPTION;
  CqemTimeStampToken token;
  token.m_image = answer;
  if (!CqemSucceeded(token.Decode()) || !CqemSucceeded(token.Check(nullptr)) ||
      !CqemSucceeded(token.CheckImprint(file, 2, nullptr)))
    return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

}  // namespace

DWORD CqemFileJob::TimestampFile(CqemWrapIqemJob& job) {
  CqemKernelLog().WriteLine("> TimestampFile");
  const bool asking = (m_dwDoJobFlags & kClosingMessage) != 0;
  DWORD result;
  bool reported = false;  // the failure has had its message already
  if (!CqemSucceeded(ReadInputFile(job))) {
    ShowUnreadableInput(m_strInputFile, job.GetCaption());
    result = QEM_E_INVALID_PARAMETER;
  } else {
    try {
      LONG format = -1;
      if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_TSP_FORMAT, format))) format = -1;
      LONG wait = 0;
      if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_TIMEOUT, wait)) || wait <= 1)
        wait = asking ? kDefaultWaitAsked : kDefaultWait;
      // The caller's certificate (base64) goes on to the front, where it may choose the authority.
      CqemString extra, extraText;
      if (CqemSucceeded(job.GetString(QEMJOB_NP_CERTIFICATE, extraText)) && !extraText.IsEmpty())
        static_cast<void>(extra.Base64Decode(extraText));

      CqemModule& module = CqemKernelFixedModules().TimeStampFront();
      if (!module.m_bLoaded) {
        Show(kQemTextTspFailed, job.GetCaption(), kStyleExclamation);
        result = QEM_E_MODULE_INCOMPLETE;
        reported = true;
      } else {
        CqemTspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
        request.m_dwParentWindow = job.GetParentWindow();
        request.m_pResultObject = job.m_pJob;
        // The front module may write its results into the job object itself.
        struct ForgetCopy {
          CqemWrapIqemJob& job;
          ~ForgetCopy() { job.ForgetItemCopy(); }
        } const forget{job};
        request.m_pInputFileName = &m_strInputFile;
        // The format names the output file only; the front would take it for a TSA choice.
        if (!extra.IsEmpty()) request.m_pCertificate = &extra;
        CqemString output = m_strInputFile;
        output.Append(format == 1 ? ".tsm" : ".tsr");
        for (LONG w = (wait / 2) * 2;; w *= 2) {
          CqemString answer;
          result = Attempt(request, w, m_strInputFile, answer);
          if (result == QEM_S_OK) {
            if (!WriteAnswer(output, answer)) result = QEM_E_EXCEPTION;
            break;
          }
          if (!asking || result == QEM_E_CANCELLED) break;
          if (CqemKernelMessageBox(FailedText().GetText(), kAbortRetryIgnore, "") != kRetry) {
            result = QEM_E_CANCELLED;
            break;
          }
        }
      }
    } catch (...) {
      qem::NoteCaught(__func__);
      result = QEM_E_EXCEPTION;
    }
    if (asking && !reported && result != QEM_E_CANCELLED)
      Show(result == QEM_S_OK ? kTextStamped : kQemTextTspFailed, job.GetCaption(),
           result == QEM_S_OK ? kStyleInformation : kStyleExclamation);
  }
  char line[48];
  std::snprintf(line, sizeof line, "< TimestampFile, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
  return result;
}
