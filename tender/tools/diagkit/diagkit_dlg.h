// CDiagKitDlg: the support tool's one dialog. "System prüfen" runs the analysis on its worker
// threads while the bar moves, then the report shows with "Speichern" and "Online-Support";
// "Beenden" lets a step under way end and closes. Widgets are named after their control ids.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "tender/libs/card/worker_thread.h"
#include "tender/tools/diagkit/system_analysis.h"

class QLabel;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace diagkit {

class CDiagKitDlg;

class CProgressThread final : public pelmo::card::WorkerThread {
 public:
  ~CProgressThread() override { finish(); }
  void attach(QProgressBar* bar) { m_bar = bar; }

 protected:
  std::uint32_t run() override;

 private:
  QProgressBar* m_bar = nullptr;
};

class CAnalysisThread final : public pelmo::card::WorkerThread {
 public:
  ~CAnalysisThread() override { finish(); }
  void attach(CSystemAnalysis* analysis, CDiagKitDlg* dialog);

 protected:
  std::uint32_t run() override;

 private:
  CSystemAnalysis* m_analysis = nullptr;
  CDiagKitDlg* m_dialog = nullptr;
};

class CDiagKitDlg : public QDialog {
  Q_OBJECT
 public:
  // The card library's full path; the analysis loads it now and ends it with the dialog.
  explicit CDiagKitDlg(const std::string& cardLibraryPath, QWidget* parent = nullptr);
  ~CDiagKitDlg() override;

  // For the analysis thread: queued onto the dialog's thread.
  void postStatus(const QString& text);
  void postReport();
  CollectInputs collectInputs() const { return m_inputs; }
  CProgressThread& progressThread() { return m_progress; }

 public slots:
  void onCheck();
  void onSave();
  void onSupport();
  void reject() override;

 private:
  void showReport();
  void stopWorkers(std::uint32_t limitMs);

  // Destroyed after the threads (members go in reverse order): the card library is ended last.
  std::unique_ptr<CSystemAnalysis> m_analysis;
  CollectInputs m_inputs;
  QProgressBar* m_bar = nullptr;
  QLabel* m_info = nullptr;
  QLabel* m_status = nullptr;
  QGroupBox* m_infoFrame = nullptr;
  QPlainTextEdit* m_report = nullptr;
  QPushButton* m_check = nullptr;
  QPushButton* m_close = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_support = nullptr;
  CProgressThread m_progress;
  CAnalysisThread m_analysisThread;
};

}  // namespace diagkit
