// CqemBatchProgressView: the batch signing window's widgets (template 536): Cancel (2), group
// box 564, position text 562, label 565, file name 561, progress bar 560; the logic is
// CqemBatchProgressDlg's.
#pragma once

#include <QDialog>

#include "kernel/jobs/batch_signing.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

class CqemBatchProgressView final : public QDialog, public CqemBatchView {
 public:
  static constexpr int kTemplate = 536;
  explicit CqemBatchProgressView(QWidget* parent = nullptr);

  void SetTitle(const CqemString& text) override;
  void SetLabel(const CqemString& text) override;
  void SetCancelText(const CqemString& text) override;
  void SetRange(LONG files) override;
  void SetPosition(LONG position) override;
  void SetPositionText(const CqemString& text) override;
  void SetFileName(const CqemString& text) override;
  void EnableCancel(bool enable) override;
  void SetWindow(HWND window) override { m_hWindow = window; }
  // Widens the window to 135 + 1.3 x the widest name (and keeps it on top) when narrower.
  void SetFileNames(const std::vector<CqemBatchFile>& files) override;
  bool RunModal(const std::function<bool()>& done) override;

  QProgressBar* Progress() const noexcept { return m_progress; }
  QLabel* PositionText() const noexcept { return m_position; }
  QLabel* FileName() const noexcept { return m_fileName; }
  QPushButton* CancelButton() const noexcept { return m_cancel; }

 protected:
  void reject() override;  // Escape and the close box cancel as the button does

 private:
  HWND m_hWindow = nullptr;
  QGroupBox* m_group;
  QLabel* m_position;
  QLabel* m_label;
  QLabel* m_fileName;
  QProgressBar* m_progress;
  QPushButton* m_cancel;
};
