// CQemViewApp: the viewer's application object: start-up, shut-down and exit code, start flags,
// the resource library, the shared-memory document and the deferred repaint.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "core/base/byte_string.h"
#include "platform/os/types.h"
#include "platform/ui/ui_types.h"
#include "viewer/app/command_line_info.h"
#include "viewer/doc/pdf_signer.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/ui/frame_host.h"

class CMainFrame;
class CqemThumbsView;
class QPrinter;
class QTimer;
class CQemTiffView;
class CQemPageScroller;
class CqemLanguageDlls;
class CQemOptionsWarmUp;

// The document handed over in shared memory (SMN=/SMX=): its bytes and a present mark.
struct CqemSharedMemoryDocument {
  CqemString bytes;
  bool present = false;
};

class CQemViewApp final : public CqemFrameHost {
 public:
  CQemViewApp();
  ~CQemViewApp();
  CQemViewApp(const CQemViewApp&) = delete;
  CQemViewApp& operator=(const CQemViewApp&) = delete;

  // Start-up in the fixed order; FALSE ends the process with ExitInstance's code. argv[0] is
  // the program. A QApplication must exist.
  BOOL InitInstance(const std::vector<std::string>& argv);
  // Shut-down: platformResult is the message loop's result; answers the process exit code.
  int ExitInstance(int platformResult);
  // The options connection main() started ahead (null for none, not owned): InitInstance waits
  // for it before it reads the options and lets it go after them.
  void SetOptionsWarmUp(CQemOptionsWarmUp* warmUp) noexcept { m_optionsWarmUp = warmUp; }

  int RefreshMainWindow(BOOL now) override;
  bool IsSigningForbidden(int kind) const noexcept;
  bool IsFileGiven() const override { return (m_nStartFlags & 0x01) != 0; }
  bool IsVerifyDisabled() const noexcept { return (m_nStartFlags & 0x02) != 0; }
  bool IsSignDisabled() const noexcept { return (m_nStartFlags & 0x04) != 0; }
  bool IsFileMode() const noexcept { return m_bFileMode != FALSE; }
  bool IsExitCodeMode() const override { return m_bExitCodeMode; }
  bool IsVerifyOnly() const override { return m_bVerifyOnly != FALSE; }
  void SetNoRecentList(bool on) noexcept { m_bNoRecentList = on ? TRUE : FALSE; }
  bool IsNoRecentList() const noexcept { return m_bNoRecentList != FALSE; }

  // CqemFrameHost.
  std::string InstallFolder() const override { return m_strInstallFolder; }
  std::string LoadText(UINT id) const override;
  std::string LanguageOption() const override { return m_strLanguage; }
  std::vector<std::string> RecentFiles() const override;
  std::string DocumentPath() const override { return m_strDocumentPath; }
  std::string DocumentName() const override { return m_strDocumentName; }
  void SetExitCode(DWORD code) override { m_nExitCode = code; }
  bool OnAppCommand(UINT id) override;
  bool UpdateCommand(UINT id, bool& checked) const override;
  bool OpenDroppedFile(const std::string& path) override;

  DWORD ExitCode() const noexcept { return m_nExitCode; }
  DWORD StartFlags() const noexcept { return m_nStartFlags; }
  HWND ReportWindow() const noexcept { return m_hReportWnd; }
  CMainFrame* MainFrame() const noexcept { return m_frame.get(); }
  const std::string& ResourceDllPath() const noexcept { return m_strResourceDllPath; }
  const CqemSharedMemoryDocument& SharedMemoryDocument() const noexcept { return m_shared; }
  CQemTiffDoc& Document() noexcept { return m_document; }
  CQemTiffView* PageView() const noexcept { return m_view; }

  // Step 9's choice: the code's "<code>View.so" in folder, then engView, then deuView, each
  // only when it exists; the first that loads as a data file (a null handle and an empty path
  // when none does).
  static std::string LoadResourceLibrary(const std::string& folder, const std::string& code,
                                         HMODULE& module);
  // The base64 text of the SHA-1 DigestInfo of the bytes (35 bytes before encoding).
  static std::string DocumentHash(const CqemString& bytes);

 private:
  // "The file ... was not found", "... cannot be read:" with the system's reason, or "... cannot
  // be opened", for a start that shows nothing else.
  std::string CannotOpenText(const std::string& path) const;
  // Hands the document what it asks of the application (texts, warnings, V).
  void PrepareDocument();
  bool OpenDocument(const std::string& path);
  // Closes the document; a temporary one (TEMP) loses its file and its ".p7s" companion.
  void CloseDocument();
  // Command 32777 for a PDF: the properties sheet.
  void OnPdfProperties();
  // Command 32778: the file information dialog.
  void OnFileInfo();
  bool OpenSharedDocument();
  void MapSharedMemory(const CQemViewCommandLineInfo& info);
  void OnFileOpen();
  void OnSign();
  void ResumePdfSignature(bool confirmed);
  void StartPdfSignature();
  // The report found a detached signature that is gone now: text 61449, then the end.
  void CheckSignatureFile();
  static constexpr UINT kTextSignatureFileGone = 61449;
  static constexpr int kSignatureWatchMs = 1000;
  // 0 (none), 4 detached or 5 inside the PDF: remembered in the options, else asked (dialog 192).
  int ChooseSignatureKind();
  void OnPageImageCommand(UINT id);
  int m_nThreshold = 0;
  static constexpr UINT kStyleInformation = 0x40;
  static constexpr UINT kTextSigningForbidden = 1249;
  void OnReportLink(int id);
  void OnAbout();
  // Print (57607, the print dialog), Print Direct (57608, the default printer) and Print
  // Preview (57609).
  void OnPrint(UINT id);
  // A job that never reached a printer (none set up, or the named one unusable), or that its
  // CUPS queue refused, is said once: a message box naming the printer and why.
  void ReportPrintOutcome(const QPrinter& printer, bool printed);
  QString DocumentTitle() const;
  void OnFileSaveAs();

  HMODULE m_hResourceDll = nullptr;
  std::string m_strDocumentName;
  BOOL m_bStarting = FALSE;
  DWORD m_nExitCode = 0x21000001u;
  BOOL m_bVerifyOnly = FALSE;
  std::string m_strResourceDllPath;
  std::string m_strExpectedHash;
  std::string m_strStartWarning;  // a warning of the first opening, shown with the frame
  DWORD m_nStartFlags = 0;
  BOOL m_bFileMode = FALSE;
  BOOL m_bTempFragment = FALSE;
  UINT_PTR m_nRefreshTimer = 0;
  bool m_bExitCodeMode = false;
  // The start could not show the document it was given: the exit code says so in every mode.
  bool m_bStartFailed = false;
  HWND m_hReportWnd = nullptr;
  BOOL m_bNoRecentList = FALSE;

  std::string m_strInstallFolder;
  std::string m_strLanguage;      // option 2 as read at the start
  std::string m_strDocumentPath;  // the open document's file, empty for none or a shared one
  bool m_bDocumentOpen = false;
  bool m_bTemporaryDocument = false;  // the file was handed over with TEMP
  CqemSharedMemoryDocument m_shared;
  std::unique_ptr<CqemLanguageDlls> m_languages;
  CQemOptionsWarmUp* m_optionsWarmUp = nullptr;
  CQemTiffDoc m_document;
  std::unique_ptr<CMainFrame> m_frame;
  // The PDF signing module, bound on the first PDF signature and kept.
  std::unique_ptr<CQemPdfSigner> m_pdfSigner;
  CqemThumbsView* m_thumbs = nullptr;  // owned by the frame's tab view
  std::unique_ptr<QTimer> m_signatureWatch;
  CQemTiffView* m_view = nullptr;  // owned by the frame's splitter
  CQemPageScroller* m_scroller = nullptr;
  QString m_strPrinterName;  // chosen in Print Setup; empty: the default printer  // the page view's scroll area, in the splitter
};
