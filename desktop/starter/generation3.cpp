// Starting the other generation and probing the waiting programs' mutexes.
#include "desktop/starter/generation3.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/base/guard.h"
#include "core/base/process_finder.h"
#include "desktop/starter/starter_texts.h"
#include "platform/automation/ole_types.h"
#include "platform/os/ascii_case.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/timer.h"
#include "platform/ui/x_windows.h"

namespace qem::starter {

namespace {

constexpr DWORD kProbeMs = 250;
unsigned g_periodMs = 4000;

bool BootLoaderRuns(const Generation3& record) {
  DWORD pid = 0;
  return CqemProcessFinder().FindForAccount(kBootLoaderProgram, record.account.c_str(), pid) != 0;
}

// True when somebody holds the mutex (the wait timed out); an acquired mutex is released.
bool HeldByOther(HANDLE mutex) {
  const DWORD wait = WaitForSingleObject(mutex, kProbeMs);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    ReleaseMutex(mutex);
    return false;
  }
  return wait == WAIT_TIMEOUT;
}

void CALLBACK WaitTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  HANDLE wait = CreateMutexA(nullptr, FALSE, kWaitMutex);
  if (!wait) return;
  if (HeldByOther(wait)) {
    bool splash = false;
    if (HANDLE splashMutex = CreateMutexA(nullptr, FALSE, kSplashMutex)) {
      splash = HeldByOther(splashMutex);
      CloseHandle(splashMutex);
    }
    StopWaitTimer();
    StartV3(splash);
    StartWaitTimer(g_periodMs);
  }
  CloseHandle(wait);
  SuperviseDialogs();
}

enum class AwtKind { Frame, Dialog };

// Java on X11 names its windows' class after the application: a dialog is told by being owned
// (transient) or of the dialog type, a frame by being neither.
bool IsKind(const platform::ui::XTopLevel& window, AwtKind kind) {
  const std::string& c = window.resourceClass;
  if (c == "SunAwtFrame" || c.find("XFramePeer") != std::string::npos) return kind == AwtKind::Frame;
  if (c == "SunAwtDialog" || c.find("XDialogPeer") != std::string::npos) return kind == AwtKind::Dialog;
  return window.dialog == (kind == AwtKind::Dialog);
}

const platform::ui::XTopLevel* FindAwt(const std::vector<platform::ui::XTopLevel>& windows,
                                       AwtKind kind, const std::string& title,
                                       bool visibleOnly) {
  // The topmost of that class and title.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (IsKind(*it, kind) && it->title == title && (!visibleOnly || it->viewable)) return &*it;
  return nullptr;
}

std::vector<std::string> TableA() {
  const std::string p = kMiddleware;
  return {"Datei speichern",      p, p + " - ZizudivOdazod", "Exportieren", "OCSP exportieren",
          "Zertifikatssperrliste", p + " Dokumentdetails"};
}

std::vector<std::string> TableB() {
  const std::string p = kMiddleware;
  return {"Datei speichern",
          p,
          "Exportieren",
          p + " - ZizudivOdazod",
          p + " - Zertifikatsdetails",
          p + " - Attributzertifikatsdetails",
          p + " - Bildschirmtastatur",
          p + " - PIN-Eingabe",
          p + " - Attributzertifikate",
          p + " - Diensteanbieter ausw\xC3\xA4hlen",
          p + " - Zeitstempelbeschaffung",
          p + " - Zeitstempelbeschaffung fehlgeschlagen",
          p + " - OCSP-Beschaffung",
          p + " - OCSP-Beschaffung fehlgeschlagen",
          p + " Dokumentdetails",
          p + " - Beschaffung der Online G\xC3\xBCltigkeitsinformationen"};
}

bool IsBootLoaderProcess(DWORD processId) {
  const std::string wanted = platform::ProgramFile(kBootLoaderProgram);
  for (const auto& image : platform::ListProcessImages()) {
    if (image.processId != processId) continue;
    if (image.path.size() < wanted.size()) return false;
    return platform::EndsWithNoCase(image.path, wanted);
  }
  return false;
}

}  // namespace

void SuperviseDialogs() {
  const auto windows = platform::ui::ListXTopLevels();
  if (windows.empty()) return;
  auto raise = [](const platform::ui::XTopLevel* window) {
    static_cast<void>(platform::ui::RaiseXWindow(window->window));
  };
  if (const auto* verification =
          FindAwt(windows, AwtKind::Dialog, std::string(kMiddleware) + " - Signatur pr\xC3\xBC" "fen", false)) {
    for (const std::string& title : TableA())
      if (const auto* dialog = FindAwt(windows, AwtKind::Dialog, title, false)) return raise(dialog);
    if (!verification->hasChildren) raise(verification);
    return;
  }
  const auto* signing =
      FindAwt(windows, AwtKind::Frame, std::string(kMiddleware) + " - Signaturerzeugung", false);
  if (!signing) return;
  if (const auto* success = FindAwt(windows, AwtKind::Dialog, "Signatur erfolgreich erstellt", false))
    return raise(success);
  if (!signing->hasChildren)
    if (const auto* untitled = FindAwt(windows, AwtKind::Dialog, "", true);
        untitled && IsBootLoaderProcess(untitled->processId))
      return raise(untitled);
  for (const std::string& title : TableB())
    if (const auto* dialog = FindAwt(windows, AwtKind::Dialog, title, true)) return raise(dialog);
  if (!signing->hasChildren) raise(signing);
}

Generation3& TheGeneration3() {
  static Generation3 record;
  return record;
}

void StartV3(bool splash) {
  Generation3& record = TheGeneration3();
  try {
    if (record.modulePresent) {
      if (BootLoaderRuns(record) || !record.module.m_bLoaded) return;
      VARIANT empty{};
      LONG result = 0;
      record.module.DoJob(kStarterModuleJob, empty,
                          kJobIdGiven | (splash ? kJobSplash : 0), &result);
      return;
    }
    if (BootLoaderRuns(record)) return;
    std::vector<std::string> argv{record.folder + platform::ProgramFile(kBootLoaderProgram)};
    if (splash) argv.emplace_back("-splash");
    if (HANDLE process = platform::SpawnProcess(argv, platform::SpawnOptions{}))
      CloseHandle(process);
  } catch (...) {
    qem::NoteCaught(__func__);
  }
}

void StartWaitTimer(unsigned periodMs) {
  g_periodMs = periodMs;
  TheGeneration3().waitTimer = SetTimer(nullptr, 0, periodMs, &WaitTimerProc);
}

void StopWaitTimer() {
  Generation3& record = TheGeneration3();
  if (record.waitTimer) KillTimer(nullptr, record.waitTimer);
  record.waitTimer = 0;
}

}  // namespace qem::starter
