// CqemCertSelectDialog: the user picks one certificate (or several) of a prepared list; the
// dialog returns copies and never changes the list.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "kernel/dialogs/caption_dialog.h"

class CqemButton;
class CqemOptionsClient;
class CqemStatic;
class CqemTextEdit;
class QTreeWidget;

class CqemCertSelectDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 240;

  CqemCertSelectDialog(QWidget* parent, HWND parentWindow = nullptr,
                       CqemOptionsClient* options = nullptr);

  CqemString m_strTitle;                   // "Varentek Quillbox - " + text 11 unless replaced
  const CqemCertList* m_pInput = nullptr;  // the caller's list, not owned
  CqemCertList m_output;                   // copies of the chosen certificates, in row order
  BYTE m_bMultiple = 0;                    // 1: several rows may be chosen

  // Without a list or with an empty one: the "no usable certificate" message with its closed
  // soft tokens (no_usable_certificate.h) and IDCANCEL; with one certificate and option 0x03
  // set: its copy and IDOK, no window; else the dialog.
  int DoModal() override;
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }  // its help topic
  void OnSelectionChanged();
  void OnDetails();
  void OnOK();

  QTreeWidget* List() const noexcept { return m_list; }
  CqemButton* OkButton() const noexcept { return m_ok; }
  CqemButton* DetailsButton() const noexcept { return m_details; }
  CqemTextEdit* Summary() const noexcept { return m_summary; }
  // The image each row shows: 1 for a non-repudiation certificate, else 0.
  int RowImage(int row) const;

 private:
  CqemOptionsClient* m_pOptions;
  CqemStatic* m_prompt;
  CqemTextEdit* m_summary;
  QTreeWidget* m_list;
  CqemButton* m_cancel;
  CqemButton* m_ok;
  CqemButton* m_details;
};
