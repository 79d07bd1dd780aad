// CqemPinDialog: the kernel's PIN entry (reader, card, explanation, a masked PIN edit, the
// reader's PIN pad as the alternative), and its masked edit CqemPinEdit.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "core/base/masked_entry.h"
#include "kernel/dialogs/caption_dialog.h"
#include "platform/suite/ctl/controls.h"

class CqemOptionsClient;
class CqemPinDialog;
class CqemPinEntry;
class CqemTextEdit;

// Shows one '*' per character typed and never holds the typed characters as its text. Only
// printable ASCII keys add a character and Backspace removes the last; every other key
// (Delete, arrows, Ctrl+V, Ctrl+X ...) and every mouse press changes nothing; Return, Escape
// and Tab go on to the dialog. No context menu, no drops, no input method text.
class CqemPinEdit final : public CqemEdit {
 public:
  CqemPinEdit(CqemPinDialog* owner, QWidget* parent);
  // Wipes secret and mask.
  void Clear();
  const std::string& Secret() const noexcept { return m_entry.GetHiddenText(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void ShowMask();
  CqemMaskedEntry m_entry;
  CqemPinDialog* m_pOwner;
};

class CqemPinDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 230;
  static constexpr DWORD kHasPinPad = 0x2;  // reader capabilities bit 1

  // options: where 0x22 and 0x23 are read (null: the kernel's options client).
  CqemPinDialog(QWidget* parent, HWND parentWindow = nullptr, CqemOptionsClient* options = nullptr);
  ~CqemPinDialog() override;

  // Set by the caller before DoModal.
  CqemString m_strCaption;
  CqemString m_strPrompt;       // 233
  CqemString m_strReader;       // 231
  CqemString m_strCard;         // 232
  CqemString m_strExplanation;  // 236
  DWORD m_dwCapabilities = 0;
  const CqemPinEntry* m_pPinEntry = nullptr;

  // "*" with IDOK and no window when the PIN pad is to be used automatically (option 0x23 with
  // the PIN entry's selection bit 0, else 0x22) and the reader has one; else the dialog.
  int DoModal() override;
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }  // its help topic
  // The entered PIN or "*", moved to out; the dialog's copies are wiped.
  void TakeResult(CqemString& out);

  // The length rule (EN_CHANGE of 234): IDOK enabled for a non-empty secret within the PIN
  // entry's minimum and maximum.
  void OnPinChanged();
  void OnOK();
  void OnSecurePinEntry();

  CqemPinEdit* PinEdit() const noexcept { return m_pinEdit; }
  CqemButton* OkButton() const noexcept { return m_ok; }
  CqemButton* PinPadButton() const noexcept { return m_pinPad; }

 private:
  void WipeResult() noexcept;
  CqemOptionsClient* m_pOptions;
  std::string m_result;
  CqemTextEdit* m_explanation;
  CqemEdit* m_card;
  CqemEdit* m_reader;
  CqemEdit* m_prompt;
  CqemStatic* m_readerLabel;
  CqemStatic* m_cardLabel;
  CqemButton* m_pinPad;
  CqemButton* m_ok;
  CqemButton* m_cancel;
  CqemPinEdit* m_pinEdit;
};
