// CDlgToolbars (dialog 135): which of the main window's bars are visible.
#pragma once

#include <QString>

#include <vector>

#include "platform/suite/ctl/dialog.h"

class QListWidget;

class CDlgToolbars final : public CqemDialog {
 public:
  explicit CDlgToolbars(QWidget* parent = nullptr);

  // Appends "+name" or "-name"; a name already listed keeps its first visibility.
  void AddItem(const QString& name, bool visible);
  // True when the entry of that name is marked visible; false for an unknown name.
  bool IsChecked(const QString& name) const;
  // OK's step: every entry's mark from its check state (the dialog's own OK runs it).
  void TakeChecks();

 protected:
  bool OnInitDialog() override;

 private:
  std::vector<QString> m_entries;  // mark ('+' or '-') and name
  QListWidget* m_list = nullptr;   // check list 1005
};
