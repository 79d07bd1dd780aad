// CqemBankingSignDialog (template 538 "Signaturanforderung"): the transaction data the bank has
// signed, the state of the bank's signature, and the user's choice to sign, print or save it.
#pragma once

#include <QByteArray>
#include <QString>

#include "kernel/dialogs/banking_sign.h"
#include "kernel/dialogs/caption_dialog.h"

class CqemButton;
class CqemStatic;
class CqemTextEdit;
class QPagedPaintDevice;

class CqemBankingSignDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 538;
  // Control ids.
  static constexpr int kState = 575, kData = 576, kPrint = 5381, kSave = 5382;

  CqemBankingSignDialog(QWidget* parent, HWND parentWindow = nullptr);

  // Set before Request.
  QByteArray m_data;
  QString m_strContainer;
  DWORD m_dwBankStatus = 0;  // the bank signature's certificate summary after the verification

  // 0x21000001 "Signatur erzeugen", 0xE100FFF5 otherwise.
  DWORD Request();
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }
  // "Daten  drucken": the system print dialog, then the page on the printer chosen.
  void OnPrint();
  // "Daten  speichern": the save dialog ("Bankingdata.txt", "*.txt"), then the data bytes.
  void OnSave();
  // The page of the transaction data on a device (the printer the print dialog gave).
  bool PrintTo(QPagedPaintDevice& device) const;

  CqemTextEdit* DataField() const noexcept { return m_text; }
  CqemStatic* StateLine() const noexcept { return m_state; }
  CqemButton* SignButton() const noexcept { return m_sign; }

 private:
  CqemTextEdit* m_text;
  CqemStatic* m_container;
  CqemStatic* m_state;
  CqemButton* m_sign;
  CqemButton* m_cancel;
  CqemButton* m_print;
  CqemButton* m_save;
};
