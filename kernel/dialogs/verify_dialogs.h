// The verification result dialog (a summary tab and one tab per signature of a verified CMS
// document or XML file) and the verification detail dialog (the objects of one signature: its
// certificate, the document's other certificates, its time stamps, OCSP answers and embedded
// data).
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "core/base/byte_string.h"
#include "kernel/dialogs/caption_dialog.h"
#include "platform/os/types.h"

class CqemViewerCheckCache;
class CqemButton;
class CqemCertificate;
class CqemModule;
class CqemSigner;
class CqemStatic;
class CqemTextEdit;
class CqemTimeStampToken;
class CqemWrapIqemJob;
class CqemXmlVerifyResult;
class QTabBar;
class QTimer;
class QTreeWidget;

// One row of the detail dialog. Kinds: 3 a certificate of the document, 4 the signature's
// certificate, 16 a time stamp, 48 an OCSP response, 256 listed only, 512 and 1024 data, 768
// data that cannot be shown; bit 31 marks a failed object.
struct CqemVerifyDetailItem {
  static constexpr LONG kFailed = static_cast<LONG>(0x80000000u);
  LONG kind = 0;
  QString name;
  QString value;
  QString text;          // shown below the list when the row is selected
  DWORD index = 0;       // into the certificates, time stamps or OCSP answers of its kind
  CqemString data;       // kinds 512 and 1024: what the viewer shows
};

// The rows of signature n of a verified document: its certificate (when found), the document's
// other certificates, the signature's time-stamp tokens, the OCSP answers it carries.
std::vector<CqemVerifyDetailItem> CqemVerifyDetailItems(CqemSigner& verified, DWORD n);
// The same for XML signature n: its certificate, its other key certificates, its time stamps
// (those of the signature value's list first), its OCSP answers and each reference's octets.
std::vector<CqemVerifyDetailItem> CqemVerifyDetailItems(CqemXmlVerifyResult& verified, DWORD n);
// The row image by kind: 4 → 1, 16 → 5, 48 → 4, 256 → 2 (also failed); any other failed kind 0;
// the rest 3.
int CqemVerifyDetailImage(LONG kind) noexcept;

class CqemVerifyResultDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 401;

  CqemVerifyResultDialog(QWidget* parent, HWND parentWindow = nullptr);
  ~CqemVerifyResultDialog() override;

  // Set by the caller before DoModal; not owned. One of the two results; m_pJob may be null.
  CqemSigner* m_pSigner = nullptr;
  CqemXmlVerifyResult* m_pXmlResult = nullptr;
  CqemWrapIqemJob* m_pJob = nullptr;
  QString m_strDataFile;
  CqemModule* m_pOcspModule = nullptr;  // the OCSP front module; null: no online status
  int m_nOcspPollMs = 1000;
  int m_nViewerPollMs = 1000;  // how often the viewer's check run on the data file is asked
  // The yes answers of earlier check runs on the same data (set by the kernel's result hooks);
  // null: every dialog asks the viewer.
  CqemViewerCheckCache* m_pCheckCache = nullptr;

  // Only one result dialog at a time in the kernel: a second one shows text 900 and answers
  // IDCANCEL at once.
  int DoModal() override;
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }
  // Tab 0 the summary; tab n the text of signature n - 1 with its certificate's status, the
  // online hint and the check points (now, and those the time stamps prove). The online button
  // only when the OCSP front module says it can give a status for the certificate.
  void OnSelChangeTab(int index);
  // The viewer's check run ("-V") on the data file, started by OnInitDialog: true while it runs.
  bool DataCheckRunning() const noexcept { return m_hDataCheck != nullptr; }
  // Once the check run has ended: button 144 enabled when it ended with 0x21000001.
  void PollDataCheck();
  // Button 144, enabled only once the viewer's check run ("-V") on the data file ended with
  // 0x21000001: the data file in the viewer. The job's shown-data DigestInfo (0x800010A0) is
  // compared first; an unknown form or a mismatch broadcasts the kernel's alert and the data
  // are shown all the same.
  void OnShowData();
  // Button 143: the detail dialog for the current tab's signature.
  void OnDetails();
  // Button 470: the OCSP query for the current tab's certificate.
  void OnOnlineStatus();
  // Button 570 (shown when the job asked for no report and the installation has qemVReport):
  // the report module with the job, the verified document and the data file.
  void OnReport();

  QTabBar* Tabs() const noexcept { return m_tabs; }
  CqemTextEdit* Text() const noexcept { return m_text; }
  CqemButton* DetailsButton() const noexcept { return m_details; }
  CqemButton* ShowDataButton() const noexcept { return m_showData; }
  CqemButton* OnlineButton() const noexcept { return m_online; }
  CqemButton* ReportButton() const noexcept { return m_report; }
  const QString& Summary() const noexcept { return m_strSummary; }

 private:
  CqemCertificate* SignerCertificate(int signer) const;
  bool HasResult() const noexcept { return m_pSigner || m_pXmlResult; }
  void EndDataCheck() noexcept;
  QString m_strSummary;
  CqemCertificate* m_pCurrent = nullptr;
  bool m_bOnline = false;
  QTabBar* m_tabs;
  CqemTextEdit* m_text;     // 243
  CqemButton* m_details;    // 143
  CqemButton* m_showData;   // 144
  CqemButton* m_online;     // 470
  CqemButton* m_report;     // 570
  CqemButton* m_close;      // IDCANCEL
  QTimer* m_checkTimer;
  HANDLE m_hDataCheck = nullptr;  // the check run's process while it runs
  std::string m_strCheckKey;  // the running check's key in m_pCheckCache
};

class CqemVerifyDetailDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 501;

  CqemVerifyDetailDialog(QWidget* parent, HWND parentWindow = nullptr);
  ~CqemVerifyDetailDialog() override;

  // Set by the caller before DoModal; not owned. One of the two results.
  CqemSigner* m_pSigner = nullptr;
  CqemXmlVerifyResult* m_pXmlResult = nullptr;
  CqemWrapIqemJob* m_pJob = nullptr;
  DWORD m_dwSigner = 0;

  bool OnInitDialog() override;
  void OnSelectionChanged();
  // Button 3 and a double click on an enabled row: the certificate viewer, the time-stamp or
  // OCSP sheet of the selected object, or its data in the viewer through a temporary file.
  void OnDetails();

  const std::vector<CqemVerifyDetailItem>& Items() const noexcept { return m_items; }
  QTreeWidget* List() const noexcept { return m_list; }
  CqemTextEdit* Text() const noexcept { return m_text; }
  CqemStatic* Hint() const noexcept { return m_hint; }
  CqemButton* DetailsButton() const noexcept { return m_details; }
  // The image of a row (-1 for none).
  int RowImage(int row) const;

 private:
  const CqemVerifyDetailItem* Selected() const;
  std::vector<CqemVerifyDetailItem> m_items;
  QTreeWidget* m_list;  // 242
  CqemTextEdit* m_text;  // 243
  CqemStatic* m_hint;    // 582
  CqemButton* m_details;  // 3
  CqemButton* m_close;    // IDCANCEL
};

// The kernel's result dialog for a verified CMS document or XML file: runs
// CqemVerifyResultDialog modally on the caller's window, with the kernel's OCSP front module;
// nothing without a QApplication on this thread.
void CqemShowVerifyResult(DWORD parentWindow, const CqemString& dataFile, CqemSigner& verified);
void CqemShowXmlVerifyResult(DWORD parentWindow, const CqemString& dataFile, CqemXmlVerifyResult& verified,
                             CqemWrapIqemJob& job);

// Shows bytes in the viewer through a temporary file (prefix "qem", extension "tmr") that is
// kept open for reading while the viewer runs and deleted afterwards; the window is held modal
// meanwhile. False when the file cannot be written or opened again (no viewer is started) or the
// viewer does not start.
bool CqemShowInViewer(const CqemString& bytes, HWND window, CqemCaptionDialog* dialog);
