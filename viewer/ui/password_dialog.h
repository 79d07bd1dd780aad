// CDlgPassword (dialog 163): the password of an encrypted PDF, asked for by the PDF reader. The
// text is hidden while it is typed; the dialog stays on top of other windows.
#pragma once

#include <string>

#include "platform/suite/ctl/dialog.h"

class QLineEdit;

class CDlgPassword final : public CqemDialog {
 public:
  explicit CDlgPassword(QWidget* parent = nullptr);

  std::string m_strPassword;  // out: the text entered when OK ended the dialog

  // Shows the dialog: the text entered on OK, else an empty text.
  static std::string Ask(QWidget* parent = nullptr);
  void OnOK();
  QLineEdit* Edit() const noexcept { return m_edit; }

 protected:
  bool OnInitDialog() override;

 private:
  QLineEdit* m_edit = nullptr;  // 1029
};
