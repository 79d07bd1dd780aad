// CDlgSignatureKind (dialog 192): how a PDF is to be signed (5 inside the PDF, 4 a detached
// signature), the choice remembered in the options when asked; CDlgListChoice (dialog 161): one
// of a list of texts, shown last added first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/suite/ctl/dialog.h"

class QCheckBox;
class QListWidget;
class QPushButton;

class CDlgSignatureKind final : public CqemDialog {
 public:
  static constexpr int kInsidePdf = 5;
  static constexpr int kDetached = 4;

  // text(number) gives the resource library's texts; remember(kind, rememberChoice) writes
  // options 6 and 7 and saves them.
  CDlgSignatureKind(const std::function<std::string(unsigned)>& text, std::function<void(int, bool)> remember,
                    QWidget* parent = nullptr);

  int m_nResult = 0;  // 0 cancelled, 4 or 5

  void OnKind(int kind);
  QPushButton* PdfButton() const noexcept { return m_pdf; }
  QPushButton* DetachedButton() const noexcept { return m_detached; }
  QCheckBox* RememberBox() const noexcept { return m_remember; }

 private:
  std::function<void(int, bool)> m_rememberChoice;
  QPushButton* m_pdf = nullptr;       // 1066
  QPushButton* m_detached = nullptr;  // 3
  QCheckBox* m_remember = nullptr;    // 1065
};

class CDlgListChoice final : public CqemDialog {
 public:
  explicit CDlgListChoice(QWidget* parent = nullptr);

  void AddString(const std::string& text) { m_texts.push_back(text); }
  int m_nChoice = -1;  // out: the list index (0: the text added last)

  void OnOK();
  QListWidget* List() const noexcept { return m_list; }

 protected:
  bool OnInitDialog() override;

 private:
  std::vector<std::string> m_texts;
  QListWidget* m_list = nullptr;  // 1034
};
