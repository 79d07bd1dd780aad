// TX_MessageBox: the modal dialog in which the file operations show a longer report (above
// all the GAEB library's protocol) as read-only rich text, closed with one OK button.
#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace tendrix {

class TX_MessageBox final : public QDialog {
  Q_OBJECT

 public:
  explicit TX_MessageBox(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
                         Qt::WindowFlags flags = {});

  // The text (8-bit, read as Latin-1) as rich text; shows the dialog and answers exec's result:
  // 1 for OK, 0 when the window was closed.
  int showText(const QByteArray& text);
  int showText(const QString& text);
  QString text() const;

 public slots:
  void pushOk_clicked();

 private:
  void languageChange();

  QTextEdit* m_textMessages;
  QPushButton* m_pushOk;
};

}  // namespace tendrix
