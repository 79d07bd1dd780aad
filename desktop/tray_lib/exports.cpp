// The tray library's eighteen exports. Each runs its work on the GUI thread (blocking), where
// the windows, icons, menus and the animation timer live, so the manager is never touched from
// two threads; the stopping flag is tested before and again when the marshalled work runs.
#include <atomic>
#include <cstdint>
#include <exception>
#include <type_traits>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "desktop/tray_lib/kernel_icon.h"
#include "desktop/tray_lib/reader_icon.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "kernel/base/tray_interface.h"
#include "platform/os/last_error.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_pump.h"

// Turns plain C calls into method calls on the tray's icons and manager. Most exports pick a
// target through ForReader or ForKernelIcon and pass a small lambda down to Guarded, which counts
// the call, moves it to the GUI thread and absorbs a fault. qemStopTray stays outside that path:
// it waits a limited time for the counted calls to end, sets the flag that turns later ones into
// no-ops and releases the manager. The return value is 0 in each case, so callers learn nothing
// about success. Assertions at the end tie the signatures to the kernel's types.
#define QEM_TRAY_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kStopWaits = 30;  // of 100 ms: a busy call delays the stop by at most 3 s
constexpr DWORD kStopWaitMs = 100;

// Calls in progress (several kernel threads may call at once).
std::atomic<int>& CallsInProgress() noexcept {
  static std::atomic<int> calls{0};
  return calls;
}

// Runs work on the GUI thread; inline when there is none (no pump installed yet).
void OnGuiThread(const std::function<void()>& work) {
  if (platform::ui::RunOnGuiThread(work)) return;
  // Only a missing GUI thread lets the work run here. After another failure it is dropped, since
  // it would touch windows from the wrong thread.
  if (GetLastError() == ERROR_INVALID_THREAD_ID) work();
}

// The exports carry no status: a failed call changed what it could, and the shared guard notes
// its fault.
template <class Work>
LONG Guarded(Work&& work, const char* where = __builtin_FUNCTION()) noexcept {
  if (TrayStopping()) return 0;
  // The count lets overlapping calls share one busy flag: when the first of two ends, the count
  // falls from 2 to 1 and the flag stays set.
  ++CallsInProgress();
  TrayBusy() = true;
  static_cast<void>(qem::Guard(where, [&] {
    OnGuiThread([&] {
      // qemStopTray may have set the flag while this call was queued, and the manager may be
      // released by now.
      if (TrayStopping()) return;
      RefreshTrayLanguage();
      work(CqemTrayLibMgr::Get());
    });
    return QEM_S_OK;
  }));
  // Stands after the guard so that a call whose work faulted is counted out as well; otherwise
  // qemStopTray would wait out its full time.
  if (--CallsInProgress() == 0) TrayBusy() = false;
  return 0;
}

template <class Work>
LONG ForReader(const char* reader, DWORD sourceId, Work&& work) noexcept {
  // The lambdas hold the caller's strings by pointer and locals by reference. That works only
  // because the call blocks until the work has run; queuing it without waiting would leave them
  // dangling.
  return Guarded([&](CqemTrayLibMgr& manager) { work(manager.FindOrAddReader(reader, sourceId)); });
}

template <class Work>
LONG ForKernelIcon(Work&& work) noexcept {
  return Guarded([&](CqemTrayLibMgr& manager) { work(manager.EnsureKernelIcon()); });
}

HWND WindowFromNumber(DWORD window) noexcept {
  // Widened as an unsigned number, so 0x80000000 keeps its value and gets no sign bits in the
  // upper half of a 64-bit pointer.
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

}  // namespace

QEM_TRAY_API LONG qemStartTray(DWORD window, BYTE portable) {
  return Guarded([&](CqemTrayLibMgr& manager) {
    CqemTrayApp& app = CqemTrayApp::Instance();
    static_cast<void>(TrayLanguages().LoadAll(app.GetModuleInstance()));
    // Guarded refreshed the language before the modules were loaded, so it is done again now.
    RefreshTrayLanguage();
    // Must come before Show below, which is given one of the manager's design icons.
    app.LoadDesignIcons(manager);
    manager.SetKernelWindow(WindowFromNumber(window), portable != 0);
    manager.EnsureKernelIcon().Show(manager.GetDesignIcon(kDesignIconFirst));
  });
}

// Does not go through Guarded, because it would then count itself as busy and wait for its own
// end.
QEM_TRAY_API LONG qemStopTray() {
  static_cast<void>(qem::Guard(__func__, [] {
    // Ends early once no call is busy, and the stop goes ahead after the last wait even if one
    // still is.
    for (int i = 0; i < kStopWaits && TrayBusy(); ++i) {
      // A call queued for this thread must get its turn to end.
      MSG message;
      static_cast<void>(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
      Sleep(kStopWaitMs);
    }
    // Set before the release is handed over, so that a call queued behind it sees the flag and
    // leaves the manager alone.
    TrayStopping() = true;
    OnGuiThread([] { CqemTrayLibMgr::Get().Release(); });
    return QEM_S_OK;
  }));
  return 0;
}

QEM_TRAY_API LONG qemAddChipTray(const char* reader, LONG sourceId) {
  return ForReader(reader, static_cast<DWORD>(sourceId), [](CqemTrayReaderIcon& icon) { icon.Show(); });
}

QEM_TRAY_API LONG qemCardAbsent(const char* reader, LONG sourceId) {
  return ForReader(reader, static_cast<DWORD>(sourceId),
                   [&](CqemTrayReaderIcon& icon) { icon.CardAbsent(reader); });
}

QEM_TRAY_API LONG qemCardActive(const char* reader, LONG sourceId) {
  return ForReader(reader, static_cast<DWORD>(sourceId), [](CqemTrayReaderIcon& icon) { icon.CardActive(); });
}

QEM_TRAY_API LONG qemCardPresent(const char* reader, LONG sourceId) {
  return ForReader(reader, static_cast<DWORD>(sourceId), [](CqemTrayReaderIcon& icon) { icon.CardPresent(); });
}

QEM_TRAY_API LONG qemCardIdentified(const char* reader, const char* cardName, LONG sourceId) {
  return ForReader(reader, static_cast<DWORD>(sourceId),
                   [&](CqemTrayReaderIcon& icon) { icon.CardIdentified(cardName); });
}

QEM_TRAY_API LONG qemCardIdentify(const char* reader, LONG sourceId) {
  return ForReader(reader, static_cast<DWORD>(sourceId), [](CqemTrayReaderIcon& icon) { icon.CardIdentify(); });
}

QEM_TRAY_API LONG qemCardUnknown(const char* reader, LONG sourceId) {
  return ForReader(reader, static_cast<DWORD>(sourceId), [](CqemTrayReaderIcon& icon) { icon.CardUnknown(); });
}

QEM_TRAY_API LONG qemHideChipIcon(const char* reader) {
  return ForReader(reader, 0, [](CqemTrayReaderIcon& icon) { icon.Hide(); });
}

QEM_TRAY_API LONG qemAddChipMenuItem(const char* reader, LONG textId, LONG commandId) {
  return ForReader(reader, 0, [&](CqemTrayReaderIcon& icon) { icon.AddMenuItem(textId, commandId); });
}

QEM_TRAY_API LONG qemMMVAlert(const char* toolTip, const char* text, const char* headline) {
  return ForKernelIcon([&](CqemTrayKernelIcon& icon) { icon.Alert(toolTip, text, headline); });
}

QEM_TRAY_API LONG qemStartSEMRotation() {
  return ForKernelIcon([](CqemTrayKernelIcon& icon) { icon.StartRotation(); });
}

QEM_TRAY_API LONG qemStopSEMRotation() {
  return ForKernelIcon([](CqemTrayKernelIcon& icon) { icon.StopRotation(); });
}

QEM_TRAY_API LONG qemSetDsgnColors(LONG first, LONG second) {
  return Guarded([&](CqemTrayLibMgr& manager) {
    manager.SetDesignColors(static_cast<COLORREF>(first), static_cast<COLORREF>(second));
  });
}

QEM_TRAY_API LONG qemAddSEMMenuItem(LONG textId, LONG commandId) {
  return ForKernelIcon([&](CqemTrayKernelIcon& icon) { icon.AddMenuItem(textId, commandId); });
}

QEM_TRAY_API LONG qemShowInformation(LONG textId) {
  return ForKernelIcon([&](CqemTrayKernelIcon& icon) { icon.ShowInformation(textId); });
}

QEM_TRAY_API LONG qemHideInformation() {
  return ForKernelIcon([](CqemTrayKernelIcon& icon) { icon.HideInformation(false); });
}

// The exports have the types the kernel binds them with (kernel/base/tray_interface.h).
namespace {
using namespace qem::tray;
// C names carry no argument types, so the linker would not notice an export bound with another
// signature. These lines turn such a mismatch into a build error; a new export needs a line of its
// own.
static_assert(std::is_same_v<decltype(&qemStartTray), StartTrayFn>);
static_assert(std::is_same_v<decltype(&qemStopTray), NoArgumentFn>);
static_assert(std::is_same_v<decltype(&qemAddChipTray), ReaderValueFn>);
static_assert(std::is_same_v<decltype(&qemCardAbsent), ReaderValueFn>);
static_assert(std::is_same_v<decltype(&qemCardActive), ReaderValueFn>);
static_assert(std::is_same_v<decltype(&qemCardPresent), ReaderValueFn>);
static_assert(std::is_same_v<decltype(&qemCardIdentified), CardIdentifiedFn>);
static_assert(std::is_same_v<decltype(&qemCardIdentify), ReaderValueFn>);
static_assert(std::is_same_v<decltype(&qemCardUnknown), ReaderValueFn>);
static_assert(std::is_same_v<decltype(&qemHideChipIcon), ReaderFn>);
static_assert(std::is_same_v<decltype(&qemAddChipMenuItem), ChipMenuItemFn>);
static_assert(std::is_same_v<decltype(&qemMMVAlert), AlertFn>);
static_assert(std::is_same_v<decltype(&qemStartSEMRotation), NoArgumentFn>);
static_assert(std::is_same_v<decltype(&qemStopSEMRotation), NoArgumentFn>);
static_assert(std::is_same_v<decltype(&qemSetDsgnColors), ColorsFn>);
static_assert(std::is_same_v<decltype(&qemAddSEMMenuItem), SemMenuItemFn>);
static_assert(std::is_same_v<decltype(&qemShowInformation), TextNumberFn>);
static_assert(std::is_same_v<decltype(&qemHideInformation), NoArgumentFn>);
}  // namespace
