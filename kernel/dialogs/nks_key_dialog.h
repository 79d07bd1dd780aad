// CqemNksKeyDialog (template 424 "Zertifikatsanforderung"): the user picks one of the NetKey
// card's three keys and two certificate files; the dialog gives the select-APDU lists that
// reach them.
#pragma once

#include <array>

#include "core/base/byte_string.h"
#include "kernel/dialogs/caption_dialog.h"

class CqemButton;
class QRadioButton;

// One choice: its control id, its label and the two lists (select APDUs as hex, ';' between).
struct CqemNksKeyChoice {
  int id;
  const char* label;
  const char* keySelect;
  const char* certificateSelect;
};
// The six choices, buttons 494 to 499.
const std::array<CqemNksKeyChoice, 6>& CqemNksKeyChoices() noexcept;

class CqemNksKeyDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 424;

  CqemNksKeyDialog(QWidget* parent, HWND parentWindow = nullptr);

  // After DoModal: the chosen button's lists; both empty when none was chosen.
  CqemString m_strKeySelect;
  CqemString m_strCertificateSelect;

  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }
  // A button's choice (494 to 499) sets both lists.
  void OnChoice(int id);

  QRadioButton* Choice(int id) const noexcept;

 private:
  std::array<QRadioButton*, 6> m_choices{};
  CqemButton* m_ok;
  CqemButton* m_cancel;
};
