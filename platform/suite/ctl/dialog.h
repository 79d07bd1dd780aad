// CqemDialog: the base of the suite's modal dialogs, known by their template id.
#pragma once

#include <QDialog>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

class QMoveEvent;

// A modal QDialog whose object name is the template id in decimal ("100"), so scripts and tests
// find it. DoModal answers IDOK (1) when accepted, IDCANCEL (2) otherwise. A move of the dialog
// calls OnMove with the new top-left corner; derived dialogs add their handling after the base's.
class QEM_PLATFORM_API CqemDialog : public QDialog {
 public:
  explicit CqemDialog(UINT templateId, QWidget* parent = nullptr);
  ~CqemDialog() override;
  CqemDialog(const CqemDialog&) = delete;
  CqemDialog& operator=(const CqemDialog&) = delete;

  UINT TemplateId() const noexcept { return m_nTemplateId; }
  // Runs OnInitDialog, then the dialog: IDOK or IDCANCEL.
  int DoModal();

 protected:
  // First step of a derived dialog's own initialisation; true.
  virtual bool OnInitDialog() { return true; }
  virtual void OnMove(int x, int y) { static_cast<void>(x), static_cast<void>(y); }
  void moveEvent(QMoveEvent* event) override;

 private:
  UINT m_nTemplateId;
};
