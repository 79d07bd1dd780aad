// The starter's decision tree, its process supervision and its message loop.
#include "desktop/starter/starter.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/base/process_finder.h"
#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "desktop/starter/file_handler.h"
#include "desktop/starter/generation3.h"
#include "desktop/starter/product_folder.h"
#include "desktop/starter/starter_accelerators.h"
#include "desktop/starter/starter_texts.h"
#include "desktop/starter/starter_window.h"
#include "desktop/starter/stray_libraries.h"
#include "kernel/base/tray_interface.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/os/ascii_case.h"
#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"
#include "platform/os/thread.h"
#include "platform/suite/jobserver/semx_interface.h"
#include "platform/ui/message.h"

using namespace qem::starter;

namespace {

constexpr int kEndAttempts = 9999;
constexpr int kTrayAttempts = 5;
constexpr int kOtherStarterLookups = 2;
constexpr DWORD kLeftoverGraceMs = 2000;
constexpr unsigned kExitPauseMs = 5000;

bool Contains(const std::string& line, const char* text) {
  return line.find(text) != std::string::npos;
}

// The pause before the exit's clean-up; tests shorten it through QEM_STARTER_EXIT_PAUSE_MS.
unsigned ExitPauseMs() {
  const char* text = std::getenv("QEM_STARTER_EXIT_PAUSE_MS");
  return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : kExitPauseMs;
}

// The wait timer's period; tests shorten it through QEM_STARTER_WAIT_MS.
unsigned WaitPeriodMs() {
  const char* text = std::getenv("QEM_STARTER_WAIT_MS");
  return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 4000;
}

// Creating an object is what makes COM start its server; the object itself is not used.
bool CreateAndRelease(const CLSID& classId) {
  IUnknown* object = nullptr;
  const HRESULT hr = CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IDispatch,
                                      reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) return false;
  object->Release();
  return true;
}

DWORD ReadDword(HKEY root, const char* key, const char* value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
  DWORD data = 0;
  DWORD type = 0;
  DWORD size = sizeof data;
  const LONG status =
      RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS && type == REG_DWORD ? data : 0;
}

std::string Lowered(std::string text) { return platform::LowerAsciiText(text); }

bool OptionTrue(DWORD id) {
  bool value = false;
  return CqemSucceeded(CqemGetOptionsClient().GetBool(id, value)) && value;
}

}  // namespace

void CqemStarter::ResetUserSettingsAfterInstallation() const {
  const DWORD machine = ReadDword(HKEY_LOCAL_MACHINE, kProductKey, kInstallDateValue);
  if (machine == 0) return;
  const DWORD user = ReadDword(HKEY_CURRENT_USER, kProductKey, kInstallDateValue);
  if (user >= machine) return;
  RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, kProductKey);
  HKEY handle = nullptr;
  if (RegCreateKeyA(HKEY_CURRENT_USER, kProductKey, &handle) != ERROR_SUCCESS) return;
  RegSetValueExA(handle, kInstallDateValue, 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&machine), sizeof machine);
  RegCloseKey(handle);
}

void CqemStarter::WriteInternetZone() const {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetZoneKey, 0, KEY_ALL_ACCESS, &handle) !=
      ERROR_SUCCESS)
    return;
  const DWORD noCertificatePrompt = 0;
  const DWORD noMixedContent = 3;
  RegSetValueExA(handle, "1A04", 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&noCertificatePrompt), sizeof(DWORD));
  RegSetValueExA(handle, "1609", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&noMixedContent),
                 sizeof(DWORD));
  RegCloseKey(handle);
}

bool CqemStarter::StartsGeneration2Prepared(bool hostBeside, bool hasA) {
  ResetUserSettingsAfterInstallation();
  if (OptionTrue(kOptionInternetZone)) WriteInternetZone();
  const bool start = hasA ? OptionTrue(kOptionStartWithA) : hostBeside;
  CqemGetOptionsClient().Disconnect();
  return start;
}

std::vector<DWORD> CqemStarter::StartupProcesses(const char* program, bool ownFolderOnly) const {
  const std::string wanted = Lowered(platform::ProgramFile(program));
  std::vector<DWORD> found;
  for (const auto& match : m_startup) {
    if (match.program != wanted) continue;
    const auto cut = match.path.find_last_of('/');
    if (ownFolderOnly && match.path.substr(0, cut + 1) != m_canonicalFolder) continue;
    found.push_back(match.processId);
  }
  return found;
}

bool CqemStarter::HostAndTrayRun() const {
  return !StartupProcesses(kHostProgram, true).empty() &&
         !StartupProcesses(kTrayProgram, true).empty();
}

bool CqemStarter::BootLoaderRuns() const { return !StartupProcesses(kBootLoaderProgram, false).empty(); }

void CqemStarter::KillLeftovers() const {
  // One look at the processes serves every name; another follows only after something ended.
  CqemProcessFinder finder;
  for (int attempt = 0; attempt < kEndAttempts; ++attempt) {
    const auto running = finder.ListForAccount(m_account.c_str(), m_ownFolder);
    bool ended = false;
    for (const char* name : kLeftovers)
      for (const auto& match : running)
        if (match.program == Lowered(platform::ProgramFile(name))) {
          finder.Terminate(match.processId, kLeftoverGraceMs);
          ended = true;
        }
    if (!ended) return;
  }
}

void CqemStarter::EndOtherStarters() const {
  // An older starter is killed outright: asked to end, its session-end handling would tell the
  // whole suite to quit.
  CqemProcessFinder finder;
  const auto others = StartupProcesses(kStarterProgram, true);
  for (std::size_t i = 0; i < others.size() && i < kOtherStarterLookups; ++i)
    finder.Terminate(others[i], 0);
}

void CqemStarter::CreateServers() const {
  for (int attempt = 0; attempt < kTrayAttempts; ++attempt)
    if (CreateAndRelease(CLSID_QuillboxTrayO)) break;
  CreateAndRelease(CLSID_qemSEMx);
}

DWORD CqemStarter::Run(const std::string& commandLine) {
  m_ownFolder = OwnFolder();
  m_canonicalFolder = platform::CanonicalPath(m_ownFolder);
  if (m_canonicalFolder.empty() || m_canonicalFolder.back() != '/') m_canonicalFolder += '/';
  CqemFileHandler::Instance().Initialize(m_ownFolder);
  m_account = CqemProcessFinder::OwnAccountText().GetText();
  m_startup = CqemProcessFinder().ListForAccount(m_account.c_str(), {}, GetCurrentProcessId());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Generation3& generation3 = TheGeneration3();
  generation3.account = m_account;

  std::string generation2Folder;
  const bool generation2Installed = ReadProductFolder(kProductKey, generation2Folder) != 0;
  const bool generation3Installed =
      ReadProductFolder(kOtherGenerationKey, generation3.folder) != 0;
  const bool bootLoaderBeside =
      FileExists(m_ownFolder + platform::ProgramFile(kBootLoaderProgram));
  const bool hasA = Contains(commandLine, "-a");
  bool hostBeside = false;
  bool startGeneration2 = false;
  bool startGeneration3 = false;
  bool splash = false;

  bool runModule = false;
  if (bootLoaderBeside) {
    runModule = true;
  } else if (generation2Installed) {
    hostBeside = FileExists(m_ownFolder + platform::ProgramFile(kHostProgram));
    runModule = !hostBeside && generation3Installed;
  } else {
    runModule = generation3Installed;
  }
  if (runModule) {
    if (FileExists(generation3.folder + kStarterModule)) {
      generation3.modulePresent = true;
      const std::string module =
          (bootLoaderBeside ? m_ownFolder : generation3.folder) + kStarterModule;
      const DWORD bound = generation3.module.Load(module.c_str());
      if (!CqemSucceeded(bound)) return bound;
    }
  } else if (generation2Installed) {
    startGeneration2 = StartsGeneration2Prepared(hostBeside, hasA);
  }

  if (bootLoaderBeside) {
    // Where the "-a" start's generation-3 setting comes from is not settled: none is "on".
    if (!hasA && !Contains(commandLine, "-setup")) {
      startGeneration3 = true;
      splash = Contains(commandLine, "-splash");
    }
  } else {
    startGeneration3 = generation3Installed && !hostBeside;
  }

  if (startGeneration2) {
    if (HostAndTrayRun() && CreateAndRelease(CLSID_qemSEMx)) {
      startGeneration2 = false;
    } else {
      KillLeftovers();
    }
  }
  if (startGeneration3) {
    startGeneration3 = !BootLoaderRuns();
  }

  HWND window = CreateStarterWindow(nullptr);
  if (!window) return 0;
  if (generation3Installed) StartWaitTimer(WaitPeriodMs());
  static_cast<void>(NoteStrayLibraries(m_ownFolder));
  EndOtherStarters();
  if (startGeneration2) CreateServers();
  if (startGeneration3) StartV3(splash);

  MSG message{};
  for (;;) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (TranslateStarterAccelerator(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }

  StopWaitTimer();
  CqemFileHandler::Instance().Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(ExitPauseMs()));
  KillLeftovers();
  return 0;
}
