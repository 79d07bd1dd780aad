// The save dialog of the report: Qt's own file dialog in save mode with the proposed name, the
// report filter and the default extension, named for the dialog scripts (the dialog
// "CqemReportSaveDialog", its field "fileNameEdit", its buttons IDOK and IDCANCEL).
#pragma once

#include <string>

// The question CqemReportSetSaveQuestion installs for the module: the dialog on the GUI thread
// of the process's QApplication; without one nobody can be asked, and the proposed path stands.
bool CqemReportQtSaveQuestion(const std::string& proposed, const std::string& filter, std::string& chosen);
