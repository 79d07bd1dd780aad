// Start-up and shutdown of the kernel, in the order the kernel host expects them.
#include "kernel/frame/kernel_startup.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "core/config/policy_file.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_commands.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/os_class.h"
#include "kernel/base/tray_client.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/smartcard_service.h"
#include "kernel/cards/start_pass.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_exit.h"
#include "kernel/frame/kernel_window.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/thread.h"

namespace {

// Held for the whole start-up; the same thread may enter again.
std::recursive_mutex& StartupLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

namespace {

constexpr DWORD kOptionLanguage = 2;
constexpr DWORD kOptionCrlRequestFolder = 62;
constexpr DWORD kFirstDesignColour = 0x48AF41;  // design colours 201 and 202 without a design
constexpr DWORD kSecondDesignColour = 0;        // object

bool Readable(const CqemString& path) {
  HANDLE file = CreateFileA(path.GetText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

void LogWith(const char* fixed, const std::string& text) {
  CqemKernelLog().WriteLine((std::string(fixed) + text).c_str());
}

void SetCertBasePath(CqemSEM& sem) {
  char folder[MAX_PATH] = {};
  std::string path;
  if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, folder) == S_OK ||
      folder[0] != '\0')
    path = folder;
  if (!path.empty() && !EndsWithSeparator(path)) path += '/';
  sem.m_strCertBasePath.SetText(path.c_str());
  LogWith("CertBasePath: ", path);
}

DWORD SetCrlRequestPath(CqemSEM& sem) {
  CqemString option;
  static_cast<void>(CqemGetOptionsClient().GetString(kOptionCrlRequestFolder, option));
  std::string path = option.GetText();
  if (path.empty()) {
    char temporary[MAX_PATH] = {};
    if (!GetTempPathA(MAX_PATH, temporary)) return QEM_E_EXCEPTION;
    path = temporary;
  }
  if (!EndsWithSeparator(path)) path += '/';
  path += "qemCRLRequest";
  CreateDirectoryA(path.c_str(), nullptr);  // an existing folder is no error
  sem.m_strCrlRequestPath.SetText((path + "/").c_str());
  LogWith("CRLRequestPath: ", path + "/");
  CreateDirectoryA((path + "/PKDs").c_str(), nullptr);
  return QEM_S_OK;
}

// Only a plain letter code names a help file: anything else could name a file elsewhere.
void CopyHelpFile() {
  CqemString code;
  static_cast<void>(CqemGetOptionsClient().GetString(kOptionLanguage, code));
  const std::string language = code.GetText();
  const CqemString folder = CqemKernelFolder();
  const std::string target = std::string(folder.GetText()) + "Quillbox.chm";
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (language.empty() || !std::all_of(language.begin(), language.end(), [](unsigned char c) {
        return std::isalpha(c) != 0;
      }))
    return;
  const std::string source = std::string(folder.GetText()) + language + "Quillbox.chm";
  CopyFileA(source.c_str(), target.c_str(), FALSE);  // a failed copy is ignored
}

// The stopping state with its notice: the start-up ends with 0xE100F000.
DWORD Stop(CqemSEM& sem) {
  CqemKernelStopNotice(sem);
  return QEM_E_FAILURE;
}

DWORD LoadFamily(CqemSEM& sem, CqemModuleList& list,
                 DWORD (CqemModuleList::*load)(const char*), const CqemString& folder,
                 DWORD hostInterface, bool& stopped) {
  const DWORD status = (list.*load)(folder.GetText());
  if (sem.IsStopping()) {
    stopped = true;
    return Stop(sem);
  }
  list.HandOver(hostInterface);
  if (sem.IsStopping()) {
    stopped = true;
    return Stop(sem);
  }
  return status;
}

DWORD RunSteps(CqemSEM& sem, LONG start, BYTE inProcessTray) {
  CqemLog& log = CqemKernelLog();
  if (inProcessTray) sem.m_bInProcessTray = 1;
  static_cast<void>(CqemGetOptionsClient().ConnectWithMode(start));

  if (!CqemKernelMainWindow().Create()) return kQemStatusStartupFailed;
  const HWND window = CqemKernelMainWindow().GetHandle();
  CqemGetPolicyTable().LoadPolicy();
  DWORD firstColour = kFirstDesignColour;
  DWORD secondColour = kSecondDesignColour;
  if (const auto load = CqemGetUiHooks().loadDesign)
    load(sem.m_strProductCaption, firstColour, secondColour);
  if (sem.IsStopping()) return Stop(sem);

  auto tray = std::make_unique<CqemTrayClient>(inProcessTray);
  if (CqemIsErrorCode(tray->Connect())) {  // COM: S_OK; library: 0x21000001
    log.WriteLine("Unable to create Tray Application. Leaving Initialization");
    sem.SetStopping();
    return kQemStatusStartupFailed;
  }
  CqemSetKernelTray(std::move(tray));
  CqemTrayClient& client = *CqemKernelTray();
  if (sem.IsStopping()) return Stop(sem);
  client.SetKernelWindow(window);
  client.Start();
  client.SetDsgnColors(static_cast<LONG>(firstColour), static_cast<LONG>(secondColour));
  const CqemString folder = CqemKernelFolder();
  auto program = [&folder](const char* windowsName) {
    return CqemString(platform::ProgramFile(std::string(folder.GetText()) + windowsName).c_str());
  };
  if (Readable(program("qemSCC.exe"))) client.AddSEMMenuItem(4790, kQemMenuCardClient);
  if (Readable(program("qemSOL.exe"))) client.AddSEMMenuItem(4791, kQemMenuLoader);
  client.ShowInformation(5422);
  client.StartRotation();

  sem.m_dwOsVersion = CqemGetOsClass(sem.m_strOsName, sem.m_strUserName, sem.m_strComputerName);
  CqemString line("OperatingSystem: ");
  log.WriteLine(line.AppendString(sem.m_strOsName).GetText());
  if (CqemGetProductSuite(sem.m_strProductSuite)) {
    // The line shows the first name of the suite: the text ends at its first zero separator.
    line.SetText("ProductSuite: ");
    log.WriteLine(line.Append(sem.m_strProductSuite.GetText()).GetText());
  }
  SetCertBasePath(sem);
  if (const DWORD status = SetCrlRequestPath(sem); status != QEM_S_OK) return status;

  const DWORD hostInterface = CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE);
  CqemKernelFixedModules().BindAll(folder, hostInterface);

  CqemLanguageDlls& languages = CqemKernelLanguageDlls();
  if (sem.IsStopping()) return Stop(sem);
  CqemString code;
  if (!CqemSucceeded(languages.GetText(0, FALSE, code))) return QEM_E_EXCEPTION;
  CqemString language;
  if (CqemSucceeded(CqemGetOptionsClient().GetString(kOptionLanguage, language)) &&
      !language.IsEmpty())
    static_cast<void>(languages.SelectLanguage(language.GetText()));
  // Qt's own dialogs (the report's save dialog) speak the kernel's language, not the locale's.
  if (CqemString current; CqemGetUiHooks().languageChosen &&
                          CqemSucceeded(languages.GetText(0, FALSE, current)) && !current.IsEmpty())
    CqemGetUiHooks().languageChosen(current.GetText());

  if (sem.m_dwOsVersion >= 400) static_cast<void>(CqemCheckSmartCardService());

  bool stopped = false;
  DWORD status = LoadFamily(sem, CqemKernelTokenModules(), &CqemModuleList::LoadTokenModules,
                            folder, hostInterface, stopped);
  if (stopped) return status;
  CqemKernelCardLayer().m_dwHostInterface = hostInterface;
  status = LoadFamily(sem, CqemKernelCardOsModules(), &CqemModuleList::LoadCardOsModules, folder,
                      hostInterface, stopped);
  if (stopped) return status;
  status = LoadFamily(sem, CqemKernelCardAppModules(), &CqemModuleList::LoadCardAppModules,
                      folder, hostInterface, stopped);
  if (stopped || status != QEM_S_OK) return status;
  CopyHelpFile();
  if (CqemKernelCardOsModules().GetCount() > 0 && CqemKernelCardAppModules().GetCount() > 0)
    static_cast<void>(CqemKernelTokenList().Load(window));
  return QEM_S_OK;
}

}  // namespace

DWORD CqemKernelStartup::Run(CqemSEM& sem) {
  CqemKernelLog().WriteLine("SEM Initialize");
  DWORD status = QEM_E_EXCEPTION;
  {
    std::lock_guard lock(StartupLock());
    try {
      status = RunSteps(sem, m_lStart, m_bInProcessTray);
    } catch (...) {
      qem::NoteCaught(__func__);
      status = QEM_E_EXCEPTION;
    }
    if (status != QEM_S_OK) {
      if (CqemTrayClient* tray = CqemKernelTray()) {
        Sleep(CqemKernelPauseMs());
        tray->HideInformation();
        tray->StopRotation();
        CqemSetKernelTray(nullptr);
      }
      return status;
    }
  }
  if (CqemTrayClient* tray = CqemKernelTray()) {
    tray->StopRotation();
    tray->ShowInformation(5423);
    Sleep(CqemKernelPauseMs());
    tray->HideInformation();
  }
  static_cast<void>(CqemKernelTokenList().StartWatching());
  // Behind the modules' first reports, which their watch start has posted: when it is
  // handled, so are they, and the first identification pass waits only for their cards.
  if (!CqemKernelTokenList().m_hWindow ||
      !PostMessageA(CqemKernelTokenList().m_hWindow, CqemStartPassMessage(), 0, 0))
    CqemStartPassReportsHandled();
  return QEM_S_OK;
}

void CqemKernelShutdown(CqemSEM& sem) {
  CqemKernelLog().WriteLine("SEM Unitialize");
  static_cast<void>(CqemKernelExit(sem));
  if (CqemTrayClient* tray = CqemKernelTray()) {
    tray->Stop();
    CqemSetKernelTray(nullptr);
  }
  // The exit has stopped the identifications and emptied the token list: nothing uses the
  // cards or the module families any more.
  CqemKernelCardLayer().Clear();
  CqemKernelCardAppModules().DeleteAll();
  CqemKernelCardOsModules().DeleteAll();
  CqemKernelTokenModules().DeleteAll();
  CqemKernelFixedModules().UnloadAll();
  CqemKernelMainWindow().Destroy();
  sem.m_events.Clear();
  sem.CloseAllJobs();
  if (const auto release = CqemGetUiHooks().releaseDesign) release();
}
