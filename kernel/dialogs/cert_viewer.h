// CqemCertViewDialog: the kernel's viewer of one certificate: General (names, validity,
// purposes, save), Details (the field records) and Certification path (the issuers as a tree).
#pragma once

#include <memory>

#include "core/cert/cert_list.h"
#include "kernel/dialogs/caption_dialog.h"

class CqemButton;
class CqemCertificate;
class CqemEdit;
class CqemModule;
class CqemStatic;
class CqemTextEdit;
class QComboBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CqemCertViewDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 402;

  explicit CqemCertViewDialog(QWidget* parent, HWND parentWindow = nullptr);
  ~CqemCertViewDialog() override;

  // Set by the caller before DoModal; not owned.
  CqemCertificate* m_pCertificate = nullptr;
  // The kernel's OCSP front module (null: no online status); the query's poll period.
  CqemModule* m_pOcspModule = nullptr;
  int m_nOcspPollMs = 1000;

  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }  // its help topic
  void OnTabChanged(int index);
  void OnDetailSelectionChanged();
  void OnPathSelectionChanged();
  // Button 421: the save dialog, then the DER image written whole (temporary file, rename);
  // a write that fails is reported and leaves no file.
  void OnSave();
  // The writing step of OnSave: 0x21000001, or 0 (reported) when the file cannot be written.
  DWORD SaveTo(const QString& path);
  // Button 422: another viewer for the selected path node.
  void OnViewPathCertificate();
  // Button 427: the OCSP query for the certificate and its first issuer.
  void OnOnlineStatus();

  // The proposed file name: the subject text + ".cer", made safe, at most 259 characters.
  QString ProposedFileName() const;
  const CqemCertList& Candidates() const noexcept { return m_candidates; }
  QTabWidget* Tabs() const noexcept { return m_tabs; }
  QTreeWidget* DetailsList() const noexcept { return m_details; }
  QTreeWidget* PathTree() const noexcept { return m_path; }
  CqemButton* SaveButton() const noexcept { return m_save; }
  CqemButton* OnlineButton() const noexcept { return m_online; }
  CqemButton* PathButton() const noexcept { return m_pathView; }
  CqemTextEdit* PathDetails() const noexcept { return m_pathDetails; }
  CqemEdit* Subject() const noexcept { return m_subject; }
  CqemEdit* Issuer() const noexcept { return m_issuer; }
  CqemStatic* KeyHint() const noexcept { return m_keyHint; }

 private:
  void FillPages();
  void AddIssuers(QTreeWidgetItem* parent, const CqemCertificate& certificate);

  CqemCertList m_candidates;
  bool m_bOnline = false;  // the module can give this certificate's status
  struct Detail;
  std::vector<Detail> m_records;
  QTabWidget* m_tabs;
  CqemEdit* m_subject;          // 539
  CqemEdit* m_issuer;           // 540
  CqemEdit* m_validFrom;        // 572
  CqemEdit* m_validUntil;       // 571
  CqemTextEdit* m_purposes;     // 243
  CqemStatic* m_keyHint;        // 414
  CqemButton* m_save;           // 421
  CqemButton* m_online;         // 427
  QComboBox* m_show;            // 418
  QTreeWidget* m_details;       // 242
  CqemTextEdit* m_detailText;   // 419
  QTreeWidget* m_path;          // 420
  CqemTextEdit* m_pathDetails;  // 423
  CqemButton* m_pathView;       // 422
};

// Runs a viewer for the certificate modally (parent may be null): its answer.
int CqemShowCertificate(CqemCertificate& certificate, QWidget* parent);
