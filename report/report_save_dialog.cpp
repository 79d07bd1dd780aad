// The installed save question, or the proposed path when none is installed.
#include "report/report_save_dialog.h"

namespace {

CqemReportSaveQuestion& Installed() {
  static CqemReportSaveQuestion question;
  return question;
}

}  // namespace

bool CqemReportAskSavePath(const std::string& proposed, const std::string& filter, std::string& chosen) {
  if (!Installed()) {
    chosen = proposed;
    return true;
  }
  return Installed()(proposed, filter, chosen);
}

void CqemReportSetSaveQuestion(CqemReportSaveQuestion question) { Installed() = std::move(question); }
