// CqemVersionDialog: dialog 102 of ShowKernelVersion; control ids are the widgets' object names
// ("1000" the folder, "1001" the version, "1007" the catalogue, "1003", "1002", "1004" the
// labels, "1" the button).
#pragma once

#include <QDialog>

#include "desktop/version_dialog/version_info.h"

class CqemVersionDialog final : public QDialog {
 public:
  CqemVersionDialog(const CqemKernelVersionInfo& info, qem::version_dialog::Language language,
                    QWidget* parent = nullptr);
};
