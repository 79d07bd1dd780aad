// Shows what the converter and the print script wrote to standard error.
#pragma once

#include <QDialog>

namespace lvprint {

class LogDialog final : public QDialog {
  Q_OBJECT
 public:
  LogDialog(QWidget* owner, const QString& caption, const QString& text);
};

}  // namespace lvprint
