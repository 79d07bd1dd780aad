// The print options dialog: the tender, bid and PDF names, the print options, and "Drucken",
// which runs the print job with what the dialog shows, as often as wanted.
#pragma once

#include <QDialog>
#include <QTimer>

#include "tender/tools/lvprint/print_job.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace lvprint {

class FileNameEdit;

class PrintDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit PrintDialog(QWidget* parent = nullptr);

  void setJob(const PrintJob& job);
  void updateButtons(bool focus);
  const PrintJob& job() const { return m_job; }

 public slots:
  void print();
  void updateButtonsNoFocus() { updateButtons(false); }
  void updateButtonsWithFocus() { updateButtons(true); }
  void d83NameChanged();

 private:
  PrintJob m_job;
  QGroupBox* m_files = nullptr;
  FileNameEdit* m_d83 = nullptr;
  FileNameEdit* m_d84 = nullptr;
  FileNameEdit* m_pdf = nullptr;
  QCheckBox* m_deckblatt = nullptr;
  QCheckBox* m_blankett = nullptr;
  QCheckBox* m_kurztext = nullptr;
  QCheckBox* m_breakvtext = nullptr;
  QCheckBox* m_bavz = nullptr;
  QCheckBox* m_term = nullptr;
  QPushButton* m_print = nullptr;
  QPushButton* m_cancel = nullptr;
  QTimer m_closeTimer;
};

}  // namespace lvprint
