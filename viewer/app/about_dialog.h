// CQemAboutDlg (dialog 100): the viewer's product name, version and notice.
#pragma once

#include <QString>

#include "platform/suite/ctl/dialog.h"

class CQemAboutDlg final : public CqemDialog {
 public:
  // caption: text 1131 with "%1" replaced; fileVersion: the program's ("4.0.0.0"); notice: text
  // 1603.
  CQemAboutDlg(const QString& caption, const QString& fileVersion, const QString& notice,
               QWidget* parent = nullptr);

  // "Version " and the file version cut before its second point ("4.0.0.0" -> "Version 4.0").
  static QString VersionText(const QString& fileVersion);
};
