// The viewer's start-up, shut-down, exit code and deferred repaint.
#include "viewer/app/view_app.h"

#include "pdf/kit/view_extract.h"
#include "viewer/ui/doc_structure_dialog.h"
#include "viewer/ui/file_info_dialog.h"
#include "viewer/ui/pdf_prop_dialog.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "core/config/options_interface.h"
#include "core/hash/sha_hash.h"
#include "platform/imaging/transforms.h"
#include "platform/os/file.h"
#include "platform/os/file_mapping.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/version_record.h"
#include "platform/suite/ctl/file_dialog.h"
#include "platform/suite/ctl/message_box.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/platform_features.h"
#include "platform/ui/qt/qt_translations.h"
#include "platform/suite/ctl/print_dialog.h"
#include "platform/suite/lang/load_string.h"
#include "platform/ui/message.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "viewer/app/about_dialog.h"
#include "viewer/app/font_check.h"
#include "viewer/app/options_warm_up.h"
#include "viewer/app/recent_files.h"
#include "viewer/app/shell_file_types.h"
#include "viewer/qemCSVViewer/table_viewer_dialog.h"
#include "viewer/ui/viewer_ids.h"
#include "viewer/ui/main_frame.h"
#include "viewer/ui/page_dialogs.h"
#include "viewer/ui/password_dialog.h"
#include "viewer/ui/report_view.h"
#include "viewer/ui/signature_dialogs.h"
#include "viewer/ui/thumbs_view.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "viewer/ui/page_scroller.h"
#include "viewer/ui/page_view.h"
#include "viewer/doc/temp_files.h"
#include "platform/contract/result_codes.h"

namespace {

using namespace qem::viewer;

// PKCS#1's DigestInfo header of a SHA-1 digest.
constexpr unsigned char kSha1DigestInfoPrefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr const char* kApplicationName = "Varentek Quillbox Viewer";
// Built in, because they are shown when no resource library could be loaded and LoadText has
// nothing to read from.
constexpr const char* kNoResourcesGerman = "Resourcen-DLL nicht gefunden. Das Programm wird beendet.";
constexpr const char* kNoResourcesEnglish = "Resource DLL not found. Program will shut down.";
constexpr int kTextBufferSize = 4096;

// The error_code form answers false for a path that is missing or cannot be looked up, where the
// other form could throw. A folder is no regular file and gives false too.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Why CUPS refused the job just printed natively (empty when it took it): Qt's print engine
// submits the job at the end of the print and drops the answer, which stays the thread's last
// CUPS error (IPP status 0x400 and above are errors).
std::string CupsRefusal(const QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::NativeFormat) return {};
  // Finds the library if the process already holds it, without loading it. When it is absent, or
  // cupsLastError cannot be found, the job counts as accepted.
  const HMODULE cups = GetModuleHandleA("libcups.so.2");
  if (!cups) return {};
  using LastError = int (*)();
  using LastErrorText = const char* (*)();
  const auto error = reinterpret_cast<LastError>(GetProcAddress(cups, "cupsLastError"));
  const auto text = reinterpret_cast<LastErrorText>(GetProcAddress(cups, "cupsLastErrorString"));
  if (!error || error() < 0x400) return {};
  const char* reason = text ? text() : nullptr;
  // A refusal without a text still needs a reason, because an empty result means accepted: status
  // 0x400 becomes "IPP 1024".
  return reason && *reason ? reason : "IPP " + std::to_string(error());
}

std::string ReplaceText(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

CQemViewApp::CQemViewApp() = default;

CQemViewApp::~CQemViewApp() {
  // The frame refers to this object and its views to m_document, so it goes first, while those
  // members still exist.
  m_frame.reset();
  // The text function that InitInstance gave the table viewer captures this object; an empty one
  // replaces it before the object is gone.
  qemCSVViewer::SetTexts({});
  // The library stays loaded until the process ends; only our handle is forgotten.
  m_hResourceDll = nullptr;
}

// Tries the language's own library, then English, then German, and returns the path of the first
// that holds texts. With code "fra" the names are fraView.dll, engView.dll, deuView.dll; an empty
// code starts at engView.dll. The folder must end in a separator, as the name is appended
// directly. When none fits, the path is empty and module is null.
std::string CQemViewApp::LoadResourceLibrary(const std::string& folder, const std::string& code,
                                             HMODULE& module) {
  module = nullptr;
  std::vector<std::string> names;
  if (!code.empty()) names.push_back(code + "View.dll");
  names.push_back("engView.dll");
  names.push_back("deuView.dll");
  for (const std::string& name : names) {
    const std::string path = folder + platform::ModuleFile(name);
    if (!FileExists(path)) continue;
    module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A file without string tables is no resource library.
    char probe[8];
    if (module && LoadStringA(module, 2, probe, sizeof probe) > 0) return path;
    if (module) static_cast<void>(FreeLibrary(module));
    module = nullptr;
  }
  return {};
}

// Gives the Base64 text of the DigestInfo of the bytes' SHA-1, the form in which the expected hash
// is compared. The 15 header bytes and the 20 digest bytes make 35, which is 48 Base64 characters
// without line breaks. A failing step returns an empty text; InitInstance compares it with a hash
// that is not empty, so it counts as a difference.
std::string CQemViewApp::DocumentHash(const CqemString& bytes) {
  CqemShaHash sha(CqemShaHash::kSha1);
  if (!sha.Update(bytes.GetData(), bytes.GetLength())) return {};
  CqemString digest;
  if (!CqemSucceeded(sha.GetDigest(digest))) return {};
  CqemString info;
  if (!CqemSucceeded(info.SetBytes(kSha1DigestInfoPrefix, sizeof kSha1DigestInfoPrefix)))
    return {};
  info.AppendString(digest);
  // The result of AppendString is not looked at, so an append that fell short shows here: 15 + 20
  // must give 35.
  if (info.GetLength() != sizeof kSha1DigestInfoPrefix + digest.GetLength()) return {};
  CqemString text;
  if (!CqemSucceeded(text.Base64Encode(info))) return {};
  return std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
}

std::string CQemViewApp::LoadText(UINT id) const {
  if (!m_hResourceDll) return {};
  std::string buffer(kTextBufferSize, '\0');
  const int length = LoadStringA(m_hResourceDll, id, buffer.data(), kTextBufferSize);
  buffer.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return buffer;
}

// Brings the application back to the state without a document. OpenDocument calls it before it
// loads anything, and File New and ExitInstance call it too, so it also runs with nothing open and
// before the views exist.
void CQemViewApp::CloseDocument() {
  // A container whose content was signed is rebuilt before the content goes.
  m_document.CloseP7M();
  // The document lets go of its file first: a file still held open cannot be deleted.
  m_document.DeleteContents();
  // A temporary copy goes together with the signature file beside it, /tmp/a.pdf with
  // /tmp/a.pdf.p7s. The results are ignored, since the second file need not exist.
  if (m_bTemporaryDocument && !m_strDocumentPath.empty()) {
    static_cast<void>(DeleteFileA(m_strDocumentPath.c_str()));
    static_cast<void>(DeleteFileA((m_strDocumentPath + ".p7s").c_str()));
  }
  // Cleared with the path, or the next document opened would inherit the flag and be deleted when
  // it is closed.
  m_bTemporaryDocument = false;
  m_strDocumentPath.clear();
  m_bDocumentOpen = false;
  if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->OnUpdate();
}

// Gives the document a new set of callbacks into this application before it is loaded. The
// callbacks look up m_frame when they run, so one set serves before and after the frame exists.
// The two verify settings are copied as they stand now, so the start switches must be taken over
// before the first call.
void CQemViewApp::PrepareDocument() {
  CQemTiffDoc::Host host;
  host.loadText = [this](UINT id) { return LoadText(id); };
  host.showWarning = [this](const std::string& text) {
    // Warnings during the start wait until the frame is shown.
    if (m_bStarting && !m_frame) {
      // One text is kept: a later warning replaces an earlier one. InitInstance shows it after the
      // frame is up, or before it returns when the opening failed.
      m_strStartWarning = text;
      return;
    }
    if (m_frame) m_frame->update();
    static_cast<void>(qemMessageBox(text.c_str(), kStyleTopmost, nullptr));
  };
  host.askPassword = [this]() {
    std::string password = CDlgPassword::Ask();
    static_cast<void>(RefreshMainWindow(FALSE));
    return password;
  };
  // The kernel's dialogs for the document's jobs belong to the frame.
  host.mainWindow = [this]() -> LONG {
    return m_frame ? static_cast<LONG>(reinterpret_cast<std::uintptr_t>(m_frame->GetSafeHwnd())) : 0;
  };
  host.verifyOnly = m_bVerifyOnly != FALSE;
  host.verifyDisabled = IsVerifyDisabled();
  host.chooseSignature = [this](const std::vector<std::string>& texts) {
    CDlgListChoice dialog(m_frame.get());
    for (const std::string& text : texts) dialog.AddString(text);
    const bool chosen = dialog.DoModal() == 1;
    static_cast<void>(RefreshMainWindow(FALSE));
    return chosen ? dialog.m_nChoice : -1;
  };
  host.showReport = [this](const std::string& text) {
    if (m_frame && m_frame->GetReportView()) m_frame->GetReportView()->SetText(text);
  };
  m_document.SetHost(std::move(host));
}

// Replaces the shown document. The old one is closed before the new one is tried, so a failed
// opening leaves none. In a V run the result is IsShowable, not what OnOpenDocument returned, and
// the path, the recent list and the views are left alone.
bool CQemViewApp::OpenDocument(const std::string& path) {
  CloseDocument();
  PrepareDocument();
  const BOOL opened = m_document.OnOpenDocument(path);
  // A V run asks only whether the document of its kind could be shown.
  if (m_bVerifyOnly) {
    m_nExitCode = m_document.IsShowable() ? QEM_S_OK : kExitNotShown;
    return m_document.IsShowable();
  }
  if (!opened) {
    // With X the caller reads m_nExitCode. For a plain start InitInstance records the failure in
    // m_bStartFailed instead.
    if (m_bExitCodeMode) m_nExitCode = kExitNotShown;
    if (m_view) m_view->OnUpdate();
    if (m_thumbs) m_thumbs->OnUpdate();
    return false;
  }
  m_strDocumentPath = path;
  m_bDocumentOpen = true;
  // Temporary copies and test opens stay out of the list.
  if (!m_bNoRecentList && !m_bVerifyOnly) {
    // The list gets absolute paths with the dots taken out, so one file named in two ways does not
    // fill two entries: in folder /d, x/../1.pdf becomes /d/1.pdf. If the absolute path cannot be
    // made, the path is entered as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    static_cast<void>(CqemRecentFiles::Add(error ? path : absolute.lexically_normal().string()));
    if (m_frame) m_frame->RefreshRecentFiles();
  }
  if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->OnUpdate();
  static_cast<void>(m_document.UpdateReportText());
  return true;
}

std::vector<std::string> CQemViewApp::RecentFiles() const { return CqemRecentFiles::Load(); }

// Refuses the drop before anything is closed, so the shown document stays. IsFileGiven holds back
// the File Open command in the same way.
bool CQemViewApp::OpenDroppedFile(const std::string& path) {
  if (IsFileGiven() || m_bVerifyOnly) return false;
  const bool opened = OpenDocument(path);
  if (m_frame) m_frame->UpdateExtensionButtons();
  static_cast<void>(RefreshMainWindow(FALSE));
  return opened;
}

// Loads the bytes MapSharedMemory copied. The result stays true when they cannot be shown, and the
// start then goes on to the frame with m_bDocumentOpen false. No path is noted, so CloseDocument
// finds no file to delete.
bool CQemViewApp::OpenSharedDocument() {
  if (!m_shared.present) return true;  // File New: an empty document
  PrepareDocument();
  // Handed-over data can only be shown as text.
  m_bDocumentOpen = m_document.OpenMemory(m_shared.bytes) != FALSE;
  if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->OnUpdate();
  static_cast<void>(m_document.UpdateReportText());
  return true;
}

// Copies the handed-over data into m_shared, so the document does not depend on the mapping
// afterwards. The handle comes as decimal digits and has to be valid in this process; a text
// without digits reads as 0 and is refused, as is a size of 0 or less. When a step fails, present
// stays false and the start continues without shared data.
void CQemViewApp::MapSharedMemory(const CQemViewCommandLineInfo& info) {
  if (!info.m_bShared) return;
  const auto value = static_cast<std::uintptr_t>(std::strtoull(info.m_strSharedHandle.c_str(), nullptr, 10));
  HANDLE mapping = reinterpret_cast<HANDLE>(value);
  if (!mapping || info.m_nSharedSize <= 0) return;
  // A view of exactly SMN= bytes: a size beyond the mapping fails here, so nothing past the
  // mapping is ever read.
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(info.m_nSharedSize));
  if (!view) return;
  if (CqemSucceeded(m_shared.bytes.SetBytes(view, static_cast<DWORD>(info.m_nSharedSize))))
    m_shared.present = true;
  static_cast<void>(UnmapViewOfFile(view));
  static_cast<void>(CloseHandle(mapping));
}

// Runs the start in a fixed order. Switches and flags come first, so they hold even when the start
// ends early; then the resource library, without which LoadText is empty; then the document; and
// the frame after it, so a V run or a failed opening creates no main window. TRUE means the frame
// is up. After FALSE the program ends with the code that ExitInstance works out.
BOOL CQemViewApp::InitInstance(const std::vector<std::string>& argv) {
  // 1, 2: the installation folder and the command line.
  m_strInstallFolder = ViewerProgramFolder();
  CqemRemoveLeftoverViewerFolders();  // what killed viewers left in the temporary folder
  CQemViewCommandLineInfo info;
  CQemViewParseTargets targets;
  ParseViewCommandLine(argv, [](HWND window) { return IsWindow(window) != FALSE; }, info, targets);
  m_strDocumentName = targets.documentName;
  m_hReportWnd = targets.reportWindow;

  // 3: no embedding or automation; print and DDE become a plain open.
  info.m_bRunEmbedded = info.m_bRunAutomated = false;
  if (info.m_nShellCommand != CQemViewCommandLineInfo::ShellCommand::FileNew &&
      info.m_nShellCommand != CQemViewCommandLineInfo::ShellCommand::AppUnregister)
    info.m_nShellCommand = info.m_strFileName.empty()
                               ? CQemViewCommandLineInfo::ShellCommand::FileNew
                               : CQemViewCommandLineInfo::ShellCommand::FileOpen;

  // 4: V and X. A V run reports success only for a document it could show.
  m_bVerifyOnly = info.m_bVerifyOnly;
  m_bExitCodeMode = info.m_bExitCode != FALSE;
  // The code for a start that ends before anything better is known. V is looked at second, so with
  // both switches its code stands.
  if (m_bExitCodeMode) m_nExitCode = QEM_E_CANCELLED;
  if (m_bVerifyOnly) m_nExitCode = kExitNotShown;

  // 5: start flags.
  if (!info.m_strFileName.empty()) m_nStartFlags |= kStartFileGiven;
  if (info.m_bNoSign) m_nStartFlags |= kStartSignDisabled;
  if (info.m_bNoVerify) m_nStartFlags |= kStartVerifyDisabled;
  // V, or S- together with V-, sets both forbid bits. S- by itself leaves them clear, because
  // IsSigningForbidden answers from the sign-disabled bit before it looks at these.
  if (info.m_bVerifyOnly || (info.m_bNoSign && info.m_bNoVerify))
    m_nStartFlags |= kStartForbidDetached | kStartForbidPdf;
  m_bTempFragment = info.m_bFragment;

  // 6: the expected hash of the named file.
  std::string hashWarning;
  // Kept as a yes or no for now: the warning's text can be loaded once the resource library is
  // there.
  bool hashDiffers = false;
  if (!info.m_strHash.empty() && !info.m_strFileName.empty()) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    CqemString bytes;
    const bool read = FileExists(info.m_strFileName) &&
                      CqemSucceeded(bytes.LoadFile(info.m_strFileName.c_str()));
    // A file that cannot be read counts as different. The start goes on either way; a difference
    // leads to a warning after the frame is shown.
    hashDiffers = !read || DocumentHash(bytes) != info.m_strHash;
    QGuiApplication::restoreOverrideCursor();
  }

  // 7, 8: language modules and the application's name.
  m_languages = std::make_unique<CqemLanguageDlls>();
  static_cast<void>(m_languages->LoadAll(nullptr));
  QApplication::setApplicationName(QString::fromUtf8(kApplicationName));

  // 9: the resource library of the language option.
  // The places the warm-up's client used: the program's folder, as m_strInstallFolder.
  const CqemOptionsPlaces places = ViewerOptionsPlaces();
  // The connection started ahead has the server running: this client shares it.
  if (m_optionsWarmUp) m_optionsWarmUp->WaitConnected();
  CqemOptionsClient options(places);
  CqemString language;
  std::string code;
  if (CqemSucceeded(options.GetString(qem::options::kLanguage, language)) && !language.IsEmpty()) {
    code.assign(reinterpret_cast<const char*>(language.GetData()), language.GetLength());
    static_cast<void>(m_languages->SelectLanguage(code.c_str()));
  }
  m_strLanguage = code;
  m_strResourceDllPath = LoadResourceLibrary(m_strInstallFolder, code, m_hResourceDll);
  if (!m_hResourceDll) {
    // LoadText has no library to read from here, hence the built-in texts: German for the option
    // "deu", English for other values and for none. m_bStartFailed is not set, so without X or V
    // the exit code is the platform's.
    static_cast<void>(qemMessageBox(code == "deu" ? kNoResourcesGerman : kNoResourcesEnglish, 0, nullptr));
    return FALSE;
  }
  if (hashDiffers) hashWarning = LoadText(kTextHashWarning);
  // Qt's file and print dialogs in the language of the resource library that was loaded.
  static_cast<void>(platform::ui::LoadQtTranslations(LoadText(kTextLanguageCode)));
  qemCSVViewer::SetTexts([this](UINT id) { return LoadText(id); });

  // 13: file mode.
  bool fileMode = false;
  if (CqemSucceeded(options.GetBool(qem::options::kFileModeSwitch, fileMode)) && fileMode)
    m_bFileMode = TRUE;
  if (m_optionsWarmUp) m_optionsWarmUp->Release();

  // 17: the document type for the shell (a V run only tests a file and registers nothing).
  if (!m_bVerifyOnly) {
    char program[MAX_PATH + 1] = {};
    // GetModuleFileNameA returns 0 on failure and the full buffer size, MAX_PATH + 1, when the
    // path was cut. The test below refuses both, as a cut path would register an open command that
    // does not name this program.
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length > 0 && length <= MAX_PATH)
      static_cast<void>(CqemShellFileTypes::Register(std::string(program, length), LoadText(kTextDocumentTemplate)));
  }

  // 16, 18, 19: the frame, the start, the shared-memory document.
  m_bStarting = TRUE;
  MapSharedMemory(info);

  // 20: the shell command.
  m_bNoRecentList = info.m_bTemp;
  bool opened = true;
  if (info.m_nShellCommand == CQemViewCommandLineInfo::ShellCommand::FileOpen) {
    opened = OpenDocument(info.m_strFileName);
    // Set after OpenDocument, whose call of CloseDocument clears the flag. From here on closing
    // the document deletes its file.
    m_bTemporaryDocument = opened && info.m_bTemp;
    m_document.SetTemporary(m_bTemporaryDocument);
  } else
    opened = OpenSharedDocument();
  m_bNoRecentList = FALSE;
  if (!opened) {
    // A document that cannot be shown still says why, and the start ends as not shown (a
    // caller or a shell sees it failed).
    if (m_strStartWarning.empty() && !m_bVerifyOnly &&
        info.m_nShellCommand == CQemViewCommandLineInfo::ShellCommand::FileOpen)
      m_strStartWarning = CannotOpenText(info.m_strFileName);
    if (!m_strStartWarning.empty())
      static_cast<void>(qemMessageBox(m_strStartWarning.c_str(), kStyleTopmost, nullptr));
    // Makes ExitInstance report the failure without X as well. A V run already has its code from
    // OpenDocument.
    if (!m_bVerifyOnly) m_bStartFailed = true;
    return FALSE;
  }
  if (m_bVerifyOnly) {
    // The file could be shown: that is all a V run asks.
    m_nExitCode = QEM_S_OK;
    return FALSE;
  }

  m_frame = std::make_unique<CMainFrame>(*this);
  if (m_frame->Create() != 0) {
    if (m_bExitCodeMode) m_nExitCode = kExitNotShown;
    return FALSE;
  }
  m_frame->resize(900, 640);
  // The views come after the opening, so OpenDocument and CloseDocument test these pointers for
  // null. The scroller gets the page view, the frame gets the scroller and the miniatures, and the
  // application keeps plain pointers to them for its commands.
  m_view = new CQemTiffView(m_document, nullptr);
  m_scroller = new CQemPageScroller(m_view, nullptr);
  m_scroller->SetOnPageCommand([this](unsigned id) {
    const bool turned = m_view && m_view->OnPageCommand(id);
    if (m_thumbs) m_thumbs->update();
    return turned;
  });
  // The text's miniature marks the part the page view shows.
  m_scroller->SetOnScrolled([this] {
    if (!m_thumbs || !m_scroller || !m_document.IsTextDocument()) return;
    int top = 0, extent = 100;
    m_scroller->VisiblePart(top, extent);
    m_thumbs->SetTextPosition(top, extent);
  });
  m_frame->SetPageView(m_scroller);
  m_thumbs = new CqemThumbsView(m_document, nullptr);
  m_thumbs->SetOnPageSelected([this](int) {
    if (m_view) m_view->OnUpdate();
  });
  m_thumbs->SetEnsureWidth([this](int width) {
    if (m_frame) static_cast<void>(m_frame->EnsureLeftPaneWidth(width));
  });
  m_thumbs->SetLoadText([this](unsigned id) { return LoadText(id); });
  m_frame->SetThumbsView(m_thumbs);
  m_thumbs->OnUpdate();
  // OpenDocument built the report while there was no report view to take it, and showReport
  // dropped the text. It is built again now that the frame exists.
  if (m_bDocumentOpen) static_cast<void>(m_document.UpdateReportText());
  // A detached signature that vanishes while its document is shown ends the viewer.
  m_signatureWatch = std::make_unique<QTimer>();
  QObject::connect(m_signatureWatch.get(), &QTimer::timeout, [this] { CheckSignatureFile(); });
  m_signatureWatch->start(kSignatureWatchMs);
  if (m_frame->GetReportView()) m_frame->GetReportView()->SetOnLink([this](int id) { OnReportLink(id); });

  // 22, 23: show; topmost.
  if (info.m_bTopmost) m_frame->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The window flag above is set before this call, because Qt hides a visible window when its
  // flags change.
  m_frame->show();
  if (info.m_bTopmost) m_frame->DisableFirstExtensionButtons();
  m_frame->UpdateExtensionButtons();
  platform::ui::RaiseWindow(*m_frame);
  // The wheel and the page keys go to the page from the start.
  if (m_scroller) {
    m_scroller->Relayout();
    m_scroller->setFocus();
  }

  // 24: the start-up warnings: the hash, then what the opening collected.
  if (!hashWarning.empty()) {
    m_frame->update();
    static_cast<void>(qemMessageBox(hashWarning.c_str(), kStyleTopmost, nullptr));
  }
  m_bStarting = FALSE;
  if (!m_strStartWarning.empty()) {
    m_frame->update();
    static_cast<void>(qemMessageBox(m_strStartWarning.c_str(), kStyleTopmost, nullptr));
    m_strStartWarning.clear();
  }

  // 26, 27.
  if (m_bFileMode || (info.m_bNoSign && info.m_bNoVerify)) m_frame->RemoveSignatureTab();
  m_frame->setAcceptDrops(true);

  // 28: the display font.
  if (!VerifyFont()) {
    // A font that is not accepted does not stop the start. OnPrint checks again and refuses to
    // print a text.
    const std::string warning = LoadText(kTextFontWarning);
    static_cast<void>(qemMessageBox(warning.c_str(), kStyleTopmost, nullptr));
  }
  // 29: VX verifies the named document once the frame is up.
  if (info.m_bVerifyAtStart && m_bDocumentOpen)
    QMetaObject::invokeMethod(m_frame.get(), [this] { static_cast<void>(OnAppCommand(kCmdVerify)); }, Qt::QueuedConnection);
  return TRUE;
}

// Chooses between three texts: the file is missing, it is there but cannot be read, or it can be
// read but was not accepted as a document. The second is the one that carries a reason.
std::string CQemViewApp::CannotOpenText(const std::string& path) const {
  std::error_code error;
  // An error from the query itself, such as a folder that may not be searched, does not count as
  // missing; the trial opening below then supplies the reason.
  const bool missing = !std::filesystem::exists(path, error) && !error;
  // A file that is there but cannot be read is said with the system's reason (its rights, a
  // folder in its way), not as a document the viewer could not make sense of.
  std::string reason;
  if (!missing) {
    // fopen sets errno when it fails; clearing it first keeps an older error from being reported
    // as the reason.
    errno = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
      std::fclose(file);
    else if (errno != 0)
      reason = std::strerror(errno);
  }
  std::string text = LoadText(missing          ? kTextFileNotFound
                              : reason.empty() ? kTextFileNotOpened
                                               : kTextFileNotRead);
  // %2 is filled before %1, so a path that contains "%2" itself, such as /d/a%2.pdf, is not taken
  // for the placeholder.
  if (const std::size_t at = text.find("%2"); at != std::string::npos) text.replace(at, 2, reason);
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, "\"" + path + "\"");
  return text;
}

// Works out the exit code, then cleans up. The platform's result stands for a plain start,
// m_nExitCode replaces it for V or X, and a failed start overrides either. The document is closed
// before the temporary files are deleted, so that it lets go of them first.
int CQemViewApp::ExitInstance(int platformResult) {
  int result = platformResult;
  if (m_bVerifyOnly || m_bExitCodeMode) result = static_cast<int>(m_nExitCode);
  if (m_bStartFailed) result = static_cast<int>(kExitNotShown);
  CloseDocument();
  TempFiles().DeleteAll();
  return result;
}

// FALSE asks for a repaint later, TRUE does it now. The first FALSE starts the timer and notes it
// in m_nRefreshTimer; further ones find it running and add nothing, so several dialogs in a row
// lead to one repaint. Without a frame no timer starts and nothing is painted here.
int CQemViewApp::RefreshMainWindow(BOOL now) {
  const HWND frame = m_frame ? m_frame->GetSafeHwnd() : nullptr;
  if (!now) {
    if (m_nRefreshTimer == 0 && frame) {
      m_nRefreshTimer = SetTimer(frame, kRefreshTimerId, kRefreshDelayMs, nullptr);
    }
  }
  if (m_hReportWnd && IsWindow(m_hReportWnd)) {
    if (!now) return 0;
    // Posting does not wait for the other window's answer. The handle was taken at the start, so
    // IsWindow is asked again in case that window has closed since.
    static_cast<void>(PostMessageA(m_hReportWnd, kReportRepaintMessage, 0, 0));
  }
  if (now && frame) {
    static_cast<void>(KillTimer(frame, kRefreshTimerId));
    // Back to 0, or the next FALSE would take the stopped timer for a running one and start none.
    m_nRefreshTimer = 0;
    m_frame->repaint();
    m_frame->RedrawBars();
  }
  return 0;
}

// S- forbids every kind, even one the switch does not know. Otherwise a kind is refused by its own
// bit, and kSignAny when both bits are set: with the PDF bit alone a detached signature is still
// possible, so the answer is false.
bool CQemViewApp::IsSigningForbidden(int kind) const noexcept {
  if (m_nStartFlags & kStartSignDisabled) return true;
  switch (kind) {
    case kSignDetached:
      return (m_nStartFlags & kStartForbidDetached) != 0;
    case kSignPdf:
      return (m_nStartFlags & kStartForbidPdf) != 0;
    case kSignAny:
      return (m_nStartFlags & (kStartForbidDetached | kStartForbidPdf)) ==
             (kStartForbidDetached | kStartForbidPdf);
    default:
      return false;
  }
}

void CQemViewApp::OnFileOpen() {
  const UINT pairs[][2] = {{1242, 1243}, {1234, 1235}, {1236, 1237}, {1238, 1239}, {1244, 1245}};
  QString filter;
  for (const auto& pair : pairs) {
    filter += QString::fromStdString(LoadText(pair[0])) + '|' +
              QString::fromStdString(LoadText(pair[1])) + '|';
  }
  // The entries each end in one bar; this second bar in a row ends the filter.
  filter += '|';
  CqemFileDialog dialog(true, QString(), QString(), kQemOfnHideReadOnly | kQemOfnOverwritePrompt,
                        filter, m_frame.get());
  // Cancel stops here with the shown document untouched. After OK it is closed even if the chosen
  // file cannot be opened.
  if (dialog.DoModal() == 1 && OpenDocument(dialog.GetPathName().toStdString()) && m_frame)
    m_frame->UpdateExtensionButtons();
  static_cast<void>(RefreshMainWindow(FALSE));
}

void CQemViewApp::OnFileSaveAs() {
  if (!m_document.HasPages() || m_document.GetPathName().empty()) return;
  UINT first = 0, second = 0;
  std::string extension;
  m_document.GetSaveAsFilter(first, second, extension);
  const QString filter = QString::fromStdString(LoadText(first)) + '|' +
                         QString::fromStdString(LoadText(second)) + '|' +
                         QString::fromStdString(LoadText(1244)) + '|' +
                         QString::fromStdString(LoadText(1245)) + "||";
  CqemFileDialog dialog(false, QString::fromStdString(extension), QString(),
                        kQemOfnHideReadOnly | kQemOfnOverwritePrompt, filter, m_frame.get());
  if (dialog.DoModal() == 1) {
    std::string target = dialog.GetPathName().trimmed().toStdString();
    // The last three characters are compared without regard to case: with extension pdf, /d/a.PDF
    // stays as it is and /d/a becomes /d/a.pdf. A name shorter than three characters is compared
    // whole.
    const std::string ending = target.size() >= 3 ? target.substr(target.size() - 3) : target;
    if (QString::fromStdString(ending).compare(QString::fromStdString(extension), Qt::CaseInsensitive) != 0)
      target += "." + extension;
    if (m_document.OnSaveDocument(target)) {
      // The path now names the file the user saved. With the temporary flag still set,
      // CloseDocument would delete it.
      m_bTemporaryDocument = false;
      m_strDocumentPath = target;
    }
  }
  static_cast<void>(RefreshMainWindow(FALSE));
}

void CQemViewApp::OnAbout() {
  QString caption = QString::fromStdString(LoadText(kTextAboutCaption));
  caption.replace(QStringLiteral("%1"), QString::fromUtf8(kApplicationName));
  QString fileVersion;
  if (const auto record = platform::ReadVersionRecord(m_strInstallFolder + "qemView")) {
    const auto found = record->values.find("FileVersion");
    if (found != record->values.end()) fileVersion = QString::fromStdString(found->second);
  }
  CQemAboutDlg dialog(caption, fileVersion, QString::fromStdString(LoadText(kTextAboutNotice)),
                      m_frame.get());
  static_cast<void>(dialog.DoModal());
  static_cast<void>(RefreshMainWindow(FALSE));
}

// Returns kInsidePdf, kDetached or 0, and OnSign takes 0 as a wish not to sign. A remembered
// choice is used without the dialog, as kInsidePdf if its value cannot be read; otherwise the
// dialog asks and its second function stores the choice. Other values than the two known kinds
// become 0.
int CQemViewApp::ChooseSignatureKind() {
  CqemOptionsClient options(ViewerOptionsPlaces());
  bool remembered = false;
  int kind = 0;
  if (CqemSucceeded(options.GetBool(qem::options::kViewerRememberKind, remembered)) && remembered) {
    DWORD stored = CDlgSignatureKind::kInsidePdf;
    if (!CqemSucceeded(options.GetDword(qem::options::kViewerSignatureKind, stored))) stored = CDlgSignatureKind::kInsidePdf;
    kind = static_cast<int>(stored);
  } else {
    CDlgSignatureKind dialog(
        [this](unsigned id) { return LoadText(id); },
        [&options](int chosen, bool remember) {
          static_cast<void>(options.SetOption(qem::options::kViewerSignatureKind, static_cast<DWORD>(chosen)));
          if (remember) static_cast<void>(options.SetBool(qem::options::kViewerRememberKind, true));
          static_cast<void>(options.SaveOptions());
        },
        m_frame.get());
    static_cast<void>(dialog.DoModal());
    static_cast<void>(RefreshMainWindow(FALSE));
    kind = dialog.m_nResult;
  }
  return kind == CDlgSignatureKind::kInsidePdf || kind == CDlgSignatureKind::kDetached ? kind : 0;
}

// Decides between a signature inside the PDF and a detached one. Other documents get a detached
// one. So does a PDF that already has a signature file or whose inner signature is forbidden, and
// if detached is forbidden as well, the user is told. With both kinds possible the user chooses;
// with detached forbidden the inner one is taken.
void CQemViewApp::OnSign() {
  if (!m_document.HasPages() || m_document.IsFromMemory() || IsSigningForbidden(kSignAny)) return;
  const auto forbidden = [this] { static_cast<void>(qemMessageBox(LoadText(kTextSigningForbidden).c_str(), 0, nullptr)); };
  bool detached = !m_document.IsPdfDocument();
  if (m_document.IsPdfDocument()) {
    if (IsSigningForbidden(kSignPdf) || m_document.HasSignatureFile()) {
      if (IsSigningForbidden(kSignDetached)) return forbidden();
      detached = true;
    } else if (!IsSigningForbidden(kSignDetached)) {
      const int kind = ChooseSignatureKind();
      if (kind == 0) return;
      detached = kind == CDlgSignatureKind::kDetached;
    }
  }
  if (!detached) {
    StartPdfSignature();
    return;
  }
  static_cast<void>(m_document.SignWithJobServer());
  m_document.Report().ResetReport();
  static_cast<void>(m_document.UpdateReportText());
  static_cast<void>(RefreshMainWindow(FALSE));
}

// The first half of signing inside a PDF. Create either ends the flow or asks for a rectangle; in
// that case the user marks one on the page, this method returns, and ResumePdfSignature carries on
// when marking ends. The signer is a member because it has to outlive this call.
void CQemViewApp::StartPdfSignature() {
  if (!m_pdfSigner)
    m_pdfSigner = std::make_unique<CQemPdfSigner>(m_strInstallFolder + "/" + kPdfModuleFileName,
                                                  [this](unsigned id) { return LoadText(id); });
  CQemPdfSigner::Outcome outcome = m_pdfSigner->Create(m_document, CQemPdfSigner::kStart);
  if (outcome == CQemPdfSigner::Outcome::kWaitingForRectangle) {
    static_cast<void>(qemMessageBox(LoadText(kTextMarkSignature).c_str(), kStyleInformation, nullptr));
    const bool marking =
        m_view && m_view->StartMarking(
                      [question = LoadText(kTextMarkQuestion)] {
                        return qemMessageBox(question.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, nullptr) == IDYES;
                      },
                      [this](bool confirmed, int page, int left, int top, int width, int height) {
                        if (confirmed) CQemPdfSigner::SetRectangle(m_document, page, left, top, width, height);
                        // The flow goes on after the kit's viewer has gone.
                        QMetaObject::invokeMethod(
                            m_frame.get(), [this, confirmed] { ResumePdfSignature(confirmed); }, Qt::QueuedConnection);
                      });
    static_cast<void>(RefreshMainWindow(FALSE));
    if (marking) return;
    // Marking could not begin, so ResumePdfSignature will not be reached; the waiting flow is
    // cancelled here instead.
    outcome = m_pdfSigner->Create(m_document, CQemPdfSigner::kCancel);
  }
  if (outcome == CQemPdfSigner::Outcome::kFailed)
    static_cast<void>(qemMessageBox(m_pdfSigner->LastMessage().c_str(), 0, nullptr));
  m_document.Report().ResetReport();
  static_cast<void>(m_document.UpdateReportText());
  if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->OnUpdate();
  static_cast<void>(RefreshMainWindow(FALSE));
}

void CQemViewApp::OnPageImageCommand(UINT id) {
  // A PDF's rotation commands turn all of its pages; upside down undoes itself.
  if (m_document.IsPdfDocument()) {
    const int degrees = id == kCmdRotateRight ? 90 : id == kCmdRotateLeft ? 270 : id == kCmdRotateHalf ? 180 : 0;
    if (degrees != 0 && m_document.TurnPdfPages(degrees) && m_view) m_view->OnUpdate();
    return;
  }
  if (!m_document.IsTiffDocument()) return;
  // CurrentPage counts from 1 and the image functions from 0, so page 1 is index 0.
  const int index = m_document.CurrentPage() - 1;
  const QImage* page = m_document.GetHDIB(index);
  if (!page) return;
  QImage made;
  switch (id) {
    case kCmdRotateRight: made = platform::imaging::RotatedCopy(*page, 90); break;
    case kCmdRotateHalf: made = platform::imaging::RotatedCopy(*page, 180); break;
    case kCmdRotateLeft: made = platform::imaging::RotatedCopy(*page, 270); break;
    case kCmdGrey: made = platform::imaging::GreyCopy(*page); break;
    case kCmdBlackWhite: {
      CDlgThreshold dialog(m_frame.get(), QString::fromStdString(LoadText(kTextThresholdLabel)));
      dialog.m_nThreshold = m_nThreshold;
      const bool ok = dialog.DoModal() == 1;
      static_cast<void>(RefreshMainWindow(FALSE));
      // Cancel leaves before SetProcessedDIB, so the page and the remembered threshold stay as
      // they were.
      if (!ok) return;
      m_nThreshold = dialog.m_nThreshold;
      made = platform::imaging::ThresholdCopy(*page, m_nThreshold);
      break;
    }
    default: break;  // unprocessed: the command's image goes
  }
  m_document.SetProcessedDIB(index, std::move(made));
  if (m_view) m_view->OnUpdate();
}

// Runs on each tick of the signature timer. It acts when the report is about a detached signature
// whose file is no longer found; then it tells the user and closes the frame.
void CQemViewApp::CheckSignatureFile() {
  CqemSigReport& report = m_document.Report();
  if (!report.m_bDetached || m_document.HasSignatureFile()) return;
  // Cleared before the box opens: the timer goes on firing while the box waits, and with
  // m_bDetached still set the next tick would open another.
  report.ClearDetachedFlags();
  static_cast<void>(qemMessageBox(LoadText(kTextSignatureFileGone).c_str(), 0, nullptr));
  if (m_frame) m_frame->close();
}

// The second half of StartPdfSignature, run from the event queue after marking. Without
// confirmation it cancels the waiting flow; both ways end in the same update of report and views.
void CQemViewApp::ResumePdfSignature(bool confirmed) {
  if (!m_pdfSigner) return;
  const CQemPdfSigner::Outcome outcome =
      m_pdfSigner->Create(m_document, confirmed ? CQemPdfSigner::kResume : CQemPdfSigner::kCancel);
  if (outcome == CQemPdfSigner::Outcome::kFailed)
    static_cast<void>(qemMessageBox(m_pdfSigner->LastMessage().c_str(), 0, nullptr));
  m_document.Report().ResetReport();
  static_cast<void>(m_document.UpdateReportText());
  if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->OnUpdate();
  static_cast<void>(RefreshMainWindow(FALSE));
}

// A link's id carries its target as an offset. From kLinkField up to just below kLinkPage it is a
// signature, counted from 1: kLinkField + 2 verifies signature 3. Above kLinkPage it is a page:
// kLinkPage + 3 goes to page 3. kLinkPage itself leads to nothing but the refresh.
void CQemViewApp::OnReportLink(int id) {
  if (id == CqemSigReport::kLinkVerify) {
    m_document.VerifyWithJobServer();
  } else if (id > CqemSigReport::kLinkField - 1 && id < CqemSigReport::kLinkPage) {
    m_document.VerifySelectedSignature(id - CqemSigReport::kLinkField + 1);
  } else if (id > CqemSigReport::kLinkPage) {
    static_cast<void>(m_document.CurrentPage(id - CqemSigReport::kLinkPage));
    if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->update();
  }
  static_cast<void>(RefreshMainWindow(FALSE));
}

void CQemViewApp::OnPdfProperties() {
  CPDFViewDoc& reader = m_document.PdfReader();
  // The inventory reads the shown PDF through the process-wide extraction document.
  CPDFViewExtract& extract = CPDFViewExtract::Instance();
  static_cast<void>(extract.Open(reader.GetWorkingPath(), reader.GetPassword()));
  const bool hidePath = m_bNoRecentList || reader.IsPDFFragment(false);
  const std::string shown = hidePath ? "< " + LoadText(1164) + " >" : reader.GetSourcePath();
  qem::viewer::PdfGeneralFacts facts;
  facts.standardEncrypted = reader.IsEncrypted();  // the kit opens the standard handler only
  CDlgPdfProp sheet(reader, shown, facts, [this](UINT id) { return LoadText(id); }, nullptr);
  static_cast<void>(sheet.DoModal());
  static_cast<void>(RefreshMainWindow(FALSE));
}

void CQemViewApp::OnFileInfo() {
  qem::viewer::FileInfoFacts facts;
  facts.path = m_shared.present ? std::string() : m_document.GetPathName();
  facts.pdf = m_document.IsPdfDocument() ? &m_document.PdfReader() : nullptr;
  // -1 stands for a document that is no TIFF, which a page count of 0 could not tell apart.
  facts.tiffPages = m_document.IsTiffDocument() ? m_document.TiffStructure().GetPageCount() : -1;
  facts.plainText = m_document.TextContent().IsText();
  facts.sharedPresent = m_shared.present;
  facts.sharedSize = static_cast<std::int64_t>(m_shared.bytes.GetLength());
  facts.noRecentList = m_bNoRecentList != FALSE;
  const auto text = [this](UINT id) { return LoadText(id); };
  const qem::viewer::FileInfoTexts texts = qem::viewer::BuildFileInfo(facts, text);
  if (texts.fileError) static_cast<void>(qemMessageBox(LoadText(1009).c_str(), kStyleTopmost, nullptr));
  CDlgFileInfo dialog(texts, text, m_frame.get());
  static_cast<void>(dialog.DoModal());
  static_cast<void>(RefreshMainWindow(FALSE));
}

// Answers whether a command is enabled and sets checked for the view modes. The conditions here
// and the tests in OnAppCommand and its methods belong together, so a change to one needs a look
// at the other. Ids not listed count as enabled.
bool CQemViewApp::UpdateCommand(UINT id, bool& checked) const {
  checked = false;
  // The document caches its answers (signatures present), so asking may fill the cache.
  CQemTiffDoc& document = const_cast<CQemTiffDoc&>(m_document);
  const bool pages = document.HasPages();
  const bool rasterOrPdf = document.IsTiffDocument() || document.IsPdfDocument();
  switch (id) {
    case kCmdFileSaveAs:
      return !m_bNoRecentList && pages && !document.GetPathName().empty();
    case kCmdPrint:
    case kCmdPrintDirect:
    case kCmdPrintPreview:
      return m_view && m_view->IsPrintEnabled();
    case kCmdSign:
      if (IsSignDisabled()) return false;
      if (document.IsPdfDocument()) return !IsSigningForbidden(kSignAny);
      return pages && !document.IsFromMemory();
    case kCmdVerify:
      return !IsVerifyDisabled() && document.HasSignatures();
    case kCmdViewFitWidth:
    case kCmdViewFitPage:
    case kCmdViewActualSize:
    case kCmdViewZoom: {
      const int mode = id == kCmdViewFitWidth   ? CQemTiffDoc::kFitWidth
                       : id == kCmdViewFitPage  ? CQemTiffDoc::kFitPage
                       : id == kCmdViewActualSize ? CQemTiffDoc::kActualSize
                                                  : CQemTiffDoc::kZoomPercent;
      checked = rasterOrPdf && document.GetViewMode() == mode;
      return rasterOrPdf;
    }
    case kCmdProperties:
    case kCmdFileInfo:
      return pages;
    case kCmdPreviousPage:
    case kCmdNextPage:
      return m_view && m_view->IsPageCommandEnabled(id);
    case kCmdGotoPage:
      return document.GetPageCount() > 1;
    case kCmdRotateRight:
    case kCmdRotateLeft:
    case kCmdRotateHalf:
      // A PDF's pages turn too (every page at once).
      return rasterOrPdf;
    case kCmdBlackWhite:
    case kCmdGrey:
    case kCmdUnprocessed:
      return document.IsTiffDocument();
    default:
      return true;
  }
}

QString CQemViewApp::DocumentTitle() const {
  return QString::fromStdString(std::filesystem::path(m_document.GetPathName()).filename().string());
}

// Prints the whole document in one of three ways: directly, through the print dialog, or by way of
// the preview. A printer chosen in the print setup, kept in m_strPrinterName, goes before the
// default printer in all three.
void CQemViewApp::OnPrint(UINT id) {
  if (!m_view || !m_view->IsPrintEnabled()) return;
  // A text is printed in the display font only when that font is the accepted one.
  if (m_document.IsTextDocument()) {
    // After the first refusal the warning is not repeated; the command then does nothing.
    if (m_view->IsFontCheckFailed()) return;
    if (!VerifyFont()) {
      m_view->SetFontCheckFailed();
      static_cast<void>(qemMessageBox(LoadText(kTextFontWarning).c_str(), kStyleTopmost, nullptr));
      return;
    }
  }
  const int pages = m_view->PrintPageCount();
  if (id == kCmdPrintDirect) {
    // The default printer, without a dialog.
    QPrinter printer(QPrinterInfo::defaultPrinter());
    if (!m_strPrinterName.isEmpty()) printer.setPrinterName(m_strPrinterName);
    printer.setDocName(DocumentTitle());
    ReportPrintOutcome(printer, m_view->Print(printer, 1, pages));
  } else if (id == kCmdPrint) {
    CqemPrintDialog dialog(false, PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_NOSELECTION,
                           m_frame.get());
    dialog.SetMinMaxPage(1, pages);
    if (!m_strPrinterName.isEmpty()) dialog.Printer().setPrinterName(m_strPrinterName);
    dialog.Printer().setDocName(DocumentTitle());
    if (dialog.DoModal() == IDOK) ReportPrintOutcome(dialog.Printer(), m_view->Print(dialog.Printer(), 1, pages));
  } else {
    QPrinter printer(QPrinterInfo::defaultPrinter());
    if (!m_strPrinterName.isEmpty()) printer.setPrinterName(m_strPrinterName);
    // The preview works on this printer through a pointer, so the printer is declared first and
    // outlives it.
    QPrintPreviewDialog preview(&printer, m_frame.get());
    preview.setObjectName(QStringLiteral("qemPrintPreview"));
    // Qt emits this when the preview needs its pages, so Print can run more than once while one
    // preview is open.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [this, pages](QPrinter* target) {
      static_cast<void>(m_view->Print(*target, 1, pages));
    });
    static_cast<void>(preview.exec());
  }
  static_cast<void>(RefreshMainWindow(FALSE));
}

// Tells the user about a print that failed at one of two stages: Print could not draw on the
// printer, or the job was drawn and CUPS refused it. It must follow the print directly and on the
// same thread, because CupsRefusal reads that thread's last error. Without a message no refusal
// was found.
void CQemViewApp::ReportPrintOutcome(const QPrinter& printer, bool printed) {
  if (!printed) {
    // The printer could not be opened for drawing: none is set up, or the named one is gone.
    const std::string name = printer.printerName().toStdString();
    const std::string text = name.empty() ? LoadText(kTextNoPrinter)
                                          : ReplaceText(LoadText(kTextPrinterUnusable), "%1", name);
    static_cast<void>(qemMessageBox(text.c_str(), kStyleTopmost, nullptr));
    return;
  }
  const std::string reason = CupsRefusal(printer);
  if (reason.empty()) return;
  const std::string text = ReplaceText(ReplaceText(LoadText(kTextPrintRefused), "%1",
                                                   printer.printerName().toStdString()),
                                       "%2", reason);
  static_cast<void>(qemMessageBox(text.c_str(), kStyleTopmost, nullptr));
}

// Carries out one command by its id. The result is true for a known id, even where a condition
// kept the command from doing anything, and false for an unknown one.
bool CQemViewApp::OnAppCommand(UINT id) {
  switch (id) {
    case kCmdFileOpen:
      if (!IsFileGiven()) OnFileOpen();
      return true;
    case kCmdFileNew:
      CloseDocument();
      if (m_frame) m_frame->UpdateExtensionButtons();
      return true;
    case kCmdAbout:
      OnAbout();
      return true;
    case kCmdFileSaveAs:
      // Temporary copies and extracted content are not saved under a name of their own.
      if (!m_bNoRecentList) OnFileSaveAs();
      return true;
    case kCmdViewFitWidth:
    case kCmdViewFitPage:
    case kCmdViewActualSize:
      if (m_document.IsTiffDocument() || m_document.IsPdfDocument()) {
        m_document.SetViewMode(id == kCmdViewFitWidth  ? CQemTiffDoc::kFitWidth
                               : id == kCmdViewFitPage ? CQemTiffDoc::kFitPage
                                                       : CQemTiffDoc::kActualSize);
        if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->update();
      }
      return true;
    case kCmdViewZoom:
      if (m_document.IsTiffDocument() || m_document.IsPdfDocument()) {
        CDlgZoom dialog([this](unsigned id) { return LoadText(id); }, m_frame.get());
        // The dialog starts from the document's own values, and Cancel changes nothing. OK also
        // selects kZoomPercent, the mode that goes with this command.
        m_document.GetZoomSettings(dialog.m_nZoom, dialog.m_nResolution);
        if (dialog.DoModal() == 1) {
          m_document.SetZoom(dialog.m_nZoom, dialog.m_nResolution);
          m_document.SetViewMode(CQemTiffDoc::kZoomPercent);
          if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->update();
        }
        static_cast<void>(RefreshMainWindow(FALSE));
      }
      return true;
    case kCmdProperties:
      if (m_document.IsPdfDocument()) {
        OnPdfProperties();
      } else if (m_document.HasPages()) {
        // Not a PDF: the TIFF structure, or the special characters of the text analysis.
        CDlgDocStructure dialog(m_document.IsTiffDocument() ? &m_document.TiffStructure() : nullptr,
                                &m_document.TextContent(), m_document.CurrentPage(),
                                [this](UINT id) { return LoadText(id); }, m_frame.get());
        static_cast<void>(dialog.DoModal());
        static_cast<void>(RefreshMainWindow(FALSE));
      }
      return true;
    case kCmdFileInfo:
      OnFileInfo();
      return true;
    case kCmdGotoPage:
      if (m_document.GetPageCount() > 1) {
        CDlgGotoPage dialog([this](unsigned id) { return LoadText(id); }, m_frame.get());
        dialog.m_nPageCount = m_document.GetPageCount();
        dialog.m_nCurrentPage = m_document.CurrentPage();
        if (dialog.DoModal() == 1) {
          static_cast<void>(m_document.CurrentPage(dialog.m_nCurrentPage));
          if (m_view) m_view->OnUpdate();
  if (m_thumbs) m_thumbs->update();
        }
        static_cast<void>(RefreshMainWindow(FALSE));
      }
      return true;
    case CQemTiffView::kCmdPreviousPage:
    case CQemTiffView::kCmdNextPage:
      if (m_view) static_cast<void>(m_view->OnPageCommand(id));
      if (m_thumbs) m_thumbs->update();
      return true;
    case kCmdExit:
      if (m_frame) m_frame->close();
      return true;
    case kCmdSign:
      OnSign();
      return true;
    case CqemThumbsView::kCmdToggleHeader:
      if (m_thumbs) m_thumbs->ToggleHeader();
      return true;
    case kCmdRotateRight:
    case kCmdRotateLeft:
    case kCmdRotateHalf:
    case kCmdBlackWhite:
    case kCmdGrey:
    case kCmdUnprocessed:
      OnPageImageCommand(id);
      return true;
    case kCmdVerify:
      if (m_document.IsPdfDocument())
        m_document.VerifySelectedSignature(-1);
      else
        m_document.VerifyWithJobServer();
      static_cast<void>(RefreshMainWindow(FALSE));
      return true;
    case kCmdPrint:
    case kCmdPrintDirect:
    case kCmdPrintPreview:
      OnPrint(id);
      return true;
    case kCmdPrintSetup: {
      CqemPrintDialog setup(true, 0, m_frame.get());
      if (!m_strPrinterName.isEmpty()) setup.Printer().setPrinterName(m_strPrinterName);
      // The printer chosen here is the one the print commands use from now on.
      if (setup.DoModal() == IDOK) m_strPrinterName = setup.Printer().printerName();
      static_cast<void>(RefreshMainWindow(FALSE));
      return true;
    }
    default:
      break;
  }
  // The ids from kCmdFirstRecentFile on stand for places in the list, the first id for the newest
  // file. An id past the end of a short list opens nothing and still counts as handled.
  if (id >= kCmdFirstRecentFile && id < kCmdFirstRecentFile + CqemRecentFiles::kMaxFiles) {
    // A copy of the stored list, so OpenDocument can reorder the stored one without disturbing
    // files[index]. With 5, 4, 3, 1 listed, index 2 opens 3, which then stands first.
    const std::vector<std::string> files = RecentFiles();
    const std::size_t index = id - kCmdFirstRecentFile;
    if (index < files.size() && OpenDocument(files[index]) && m_frame) m_frame->UpdateExtensionButtons();
    static_cast<void>(RefreshMainWindow(FALSE));
    return true;
  }
  return false;
}
