// CqemRecipientDialog (template 418 "Zertifikat auswählen"): the recipients of an envelope and
// its cipher; candidates on the left, chosen recipients on the right.
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/recipient_selection.h"

class CqemButton;
class CqemStatic;
class CqemTextEdit;
class QComboBox;
class QTreeWidget;

class CqemRecipientDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 418;

  CqemRecipientDialog(QWidget* parent, HWND parentWindow = nullptr);

  CqemString m_strTitle;  // text 4120 with the product name unless the caller replaces it
  CqemRecipientSelection m_selection;
  CqemRecipientSelection::Sources m_sources;
  std::vector<CqemString> m_result;  // the recipients' DER images after IDOK

  bool OnInitDialog() override;
  void OnDetails();
  void OnAdd();
  void OnRemove();
  // Button 547: the kernel's open dialog for a ".cer" file, then AddFile.
  void OnFromFile();
  // A chosen file: a row on the right when it holds a certificate with key encipherment; a file
  // that cannot be read, holds no certificate or one not for encryption is said (texts 10451 to
  // 10453, naming the file), and false.
  bool AddFile(const QString& path);
  // Button 457: the address book sheet, modal over this dialog.
  void OnAddressBook();
  // The address book's take-over (the list emptied): CqemRecipientSelection::AddRecipients,
  // the rows shown again.
  DWORD AddRecipients(CqemCertList& list);
  void OnOK();

  QTreeWidget* Candidates() const noexcept { return m_lists[CqemRecipientSelection::kCandidates]; }
  QTreeWidget* Recipients() const noexcept { return m_lists[CqemRecipientSelection::kRecipients]; }
  QComboBox* CipherCombo() const noexcept { return m_cipher; }
  QComboBox* ModeCombo() const noexcept { return m_mode; }
  CqemButton* OkButton() const noexcept { return m_ok; }
  CqemButton* AddButton() const noexcept { return m_add; }
  CqemButton* RemoveButton() const noexcept { return m_remove; }
  CqemButton* DetailsButton() const noexcept { return m_details; }
  CqemTextEdit* DetailsText() const noexcept { return m_detailsText; }

 private:
  void Clicked(CqemRecipientSelection::Side side);
  void Fill();
  void Refresh();

  CqemTextEdit* m_detailsText;
  CqemStatic* m_prompt;
  CqemStatic* m_modeLabel;
  CqemStatic* m_cipherLabel;
  QComboBox* m_mode;
  QComboBox* m_cipher;
  CqemButton* m_fromFile;
  CqemButton* m_more;
  CqemButton* m_cancel;
  CqemButton* m_ok;
  CqemButton* m_remove;
  CqemButton* m_add;
  CqemButton* m_details;
  QTreeWidget* m_lists[2];
  bool m_bFilling = false;
};
