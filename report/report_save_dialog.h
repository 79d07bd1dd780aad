// The question where to save a report: the proposed path and the dialog's filter in, the
// chosen path out; false when the user cancels. Without a dialog installed the proposed path
// is taken as it stands.
#pragma once

#include <functional>
#include <string>

using CqemReportSaveQuestion =
    std::function<bool(const std::string& proposed, const std::string& filter, std::string& chosen)>;

bool CqemReportAskSavePath(const std::string& proposed, const std::string& filter, std::string& chosen);
// Installs the dialog (null: none).
void CqemReportSetSaveQuestion(CqemReportSaveQuestion question);
