// A rich-text view whose links open in the user's browser instead of inside the view.
#pragma once

#include <QTextBrowser>

// Only http and https links are handed on; any other link (a file would start a program) is
// ignored. The view keeps its content.
class HyperText : public QTextBrowser {
  Q_OBJECT

 public:
  HyperText(QWidget* parent, const char* name);

 protected slots:
  void openBrowser(const QString& link);
};
