// The tray client: binding either face of the tray and forwarding the slots.
#include "kernel/base/tray_client.h"

#include <mutex>
#include <string>
#include <utility>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/tray_interface.h"
#include "kernel/base/tray_proxy.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/posted_call.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/ui/window.h"

namespace {

using namespace qem::tray;

// Indexes into m_exports. Connect fills entry i from kExports[i], so both lists must keep the same
// order: kCardIdentify is 6, and kExports[6] is "qemCardIdentify". A swapped pair would still
// compile, but a slot would then call another export, perhaps with the wrong argument types.
enum Export {
  kStartTray,
  kAddChipTray,
  kCardAbsent,
  kCardActive,
  kCardPresent,
  kCardIdentified,
  kCardIdentify,
  kCardUnknown,
  kMMVAlert,
  kStartRotation,
  kStopRotation,
  kSetDsgnColors,
  kStopTray,
  kAddSEMMenuItem,
  kAddChipMenuItem,
  kHideChipIcon,
  kShowInformation,
  kHideInformation,
  kExportCount
};
// Ties the enum to the arrays of 18 entries. It notices a missing or added name, not a changed
// order.
static_assert(kExportCount == 18);

constexpr int kClassNameCharacters = 2048;

// A wide text as the library takes it: UTF-8, or null for null.
class Narrow {
 public:
  // Null is kept apart from the text because an empty std::string could not tell a null text from
  // "".
  explicit Narrow(const WCHAR* text)
      : m_bNull(text == nullptr),
        m_text(text ? platform::Utf16ToUtf8(std::u16string_view(text)) : std::string()) {}
  // The pointer lives as long as this object. A temporary Narrow in an argument list lasts until
  // the whole call has returned, which is long enough for the export.
  const char* Get() const noexcept { return m_bNull ? nullptr : m_text.c_str(); }

 private:
  bool m_bNull;
  std::string m_text;
};

// A wide text as the COM object takes it: a BSTR of the same text (null for null).
class Wide {
 public:
  // Owns the BSTR for the length of one call; SysFreeString accepts the null of a null text.
  explicit Wide(const WCHAR* text) noexcept : m_bstr(text ? SysAllocString(text) : nullptr) {}
  ~Wide() { SysFreeString(m_bstr); }
  // A copy would free the same BSTR a second time.
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  BSTR Get() const noexcept { return m_bstr; }

 private:
  BSTR m_bstr;
};

// Keeps the low 32 bits of the handle; the step over uintptr_t is needed because a pointer cannot
// be cast straight to a narrower integer by static_cast.
LONG WindowNumber(HWND window) {
  return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(window));
}

// The cast checks nothing: Fn must be the type that tray_interface.h declares for this export. The
// entry is null until Connect has succeeded in library mode.
template <class Fn>
Fn Bound(void* const (&exports)[18], Export which) {
  return reinterpret_cast<Fn>(exports[which]);
}

std::mutex& KernelTrayLock() {
  static std::mutex lock;
  return lock;
}

// Read and changed only while KernelTrayLock is held.
std::unique_ptr<CqemTrayClient>& KernelTraySlot() {
  static std::unique_ptr<CqemTrayClient> tray;
  return tray;
}

}  // namespace

// Only remembers the mode and the folder; nothing is loaded or created before Connect, and until
// then the slots reach no tray.
CqemTrayClient::CqemTrayClient(BYTE mode, const char* folder) : m_bMode(mode) {
  if (folder)
    m_strFolder.SetText(folder);
  else
    m_strFolder = CqemKernelFolder();
}

CqemTrayClient::~CqemTrayClient() {
  m_pTray.Reset();
  if (!m_hLibrary) return;
  // Must come before FreeLibrary, since the function's code lies in the library. In COM mode the
  // destructor has already returned, because no library was loaded.
  if (auto stop = Bound<NoArgumentFn>(m_exports, kStopTray)) stop();
  FreeLibrary(m_hLibrary);
  m_hLibrary = nullptr;
}

DWORD CqemTrayClient::Connect() noexcept {
  try {
    if (m_bMode == 0) {
      static_cast<void>(qem::tray::RegisterTrayInterface());  // the object may be in another process
      IqemTraySvr* tray = nullptr;
      const HRESULT hr =
          CoCreateInstance(CLSID_QuillboxTrayO, nullptr,
                           CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_INPROC_SERVER,
                           IID_IqemTraySvr, reinterpret_cast<void**>(&tray));
      // After a failed first creation m_pTray stays empty, and the slots then answer 0 without
      // calling anything.
      if (SUCCEEDED(hr)) m_pTray = platform::ComPtr<IqemTraySvr>::Adopt(tray);
      // Success here is a COM code such as S_OK (0), while library mode succeeds with 0x21000001,
      // so a caller has to judge the answer by the mode.
      return static_cast<DWORD>(hr);
    }
    if (m_hLibrary) return QEM_S_OK;
    std::string path = m_strFolder.GetText();
    // "C:/q" becomes "C:/q/qemTrayLib.dll"; a folder that ends in either kind of slash is used as
    // it is, and an empty one gets no separator.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += "qemTrayLib.dll";
    m_hLibrary = LoadLibraryA(path.c_str());
    if (!m_hLibrary) return QEM_E_EXCEPTION;
    bool complete = true;
    for (int i = 0; i < kExportCount; ++i) {
      m_exports[i] = reinterpret_cast<void*>(GetProcAddress(m_hLibrary, kExports[i]));
      complete = complete && m_exports[i];
    }
    if (complete) return QEM_S_OK;
    // The addresses would point into an unloaded library. A client is bound to the full set of
    // exports or to none, which is why the slots test only m_hLibrary before they call an entry.
    for (void*& entry : m_exports) entry = nullptr;
    FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
    return QEM_E_EXCEPTION;
  } catch (...) {
    // Building the path can throw, and an exception leaving a noexcept function would end the
    // process.
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

// Runs one of the two callables: com when a tray object is bound, library when the exports are.
// Each converts its texts inside the call, so only the form in use is made and a failed allocation
// is caught here.
template <class Com, class Library>
LONG CqemTrayClient::Forward(Com&& com, Library&& library) noexcept {
  try {
    if (m_pTray) return static_cast<LONG>(com(*m_pTray.Get()));
    if (m_hLibrary) library();
  } catch (...) {
    qem::NoteCaught(__func__);
    // A tray call that fails reports nothing (its slot answers 0).
  }
  // Reached in library mode, with nothing bound and after an exception. As 0 is also S_OK, it does
  // not prove that a tray was called.
  return 0;
}

// id with args and the com callable must describe the same call, because the place where the
// object lives decides which of them is used. Without a tray object it goes straight to Forward.
template <class Com, class Library>
LONG CqemTrayClient::Posted(DISPID id, std::initializer_list<VARIANT> args, Com&& com, Library&& library) noexcept {
  if (m_pTray) {
    // E_NOINTERFACE leads on to the direct call. Any other answer, an error included, is final, so
    // a failed post is not repeated as a call that waits.
    const HRESULT posted = platform::PostMember(m_pTray.Get(), IID_IqemTraySvr, id, args);
    // An object in this process is called directly, and answers as it does.
    if (posted != E_NOINTERFACE) return static_cast<LONG>(posted);
  }
  return Forward(std::forward<Com>(com), std::forward<Library>(library));
}

LONG CqemTrayClient::SetActiveWindow(HWND window) noexcept {
  // The session's windows have no foreground to bring them to: the library mode has nothing
  // to call.
  return Posted(
      kDispSetActiveWindow, {proxy_detail::L(WindowNumber(window))},
      [&](IqemTraySvr& tray) { return tray.setActiveWindow(WindowNumber(window)); }, [] {});
}

LONG CqemTrayClient::HideChipIcon(const WCHAR* reader) noexcept {
  return Forward([&](IqemTraySvr& tray) { return tray.qemHideChipIcon(Wide(reader).Get()); },
                 [&] { Bound<ReaderFn>(m_exports, kHideChipIcon)(Narrow(reader).Get()); });
}

LONG CqemTrayClient::AddChipMenuItem(const WCHAR* reader, LONG textId, LONG commandId) noexcept {
  return Forward(
      [&](IqemTraySvr& tray) {
        return tray.qemAddChipMenuItem(Wide(reader).Get(), textId, commandId);
      },
      [&] {
        Bound<ChipMenuItemFn>(m_exports, kAddChipMenuItem)(Narrow(reader).Get(), textId, commandId);
      });
}

LONG CqemTrayClient::AddSEMMenuItem(LONG textId, LONG commandId) noexcept {
  return Forward([&](IqemTraySvr& tray) { return tray.qemAddSEMMenuItem(textId, commandId); },
                 [&] { Bound<SemMenuItemFn>(m_exports, kAddSEMMenuItem)(textId, commandId); });
}

LONG CqemTrayClient::SetDsgnColors(LONG first, LONG second) noexcept {
  return Forward([&](IqemTraySvr& tray) { return tray.qemSetDsgnColors(first, second); },
                 [&] { Bound<ColorsFn>(m_exports, kSetDsgnColors)(first, second); });
}

LONG CqemTrayClient::StopRotation() noexcept {
  return Posted(
      kDispStopSEMRotation, {}, [&](IqemTraySvr& tray) { return tray.qemStopSEMRotation(); },
      [&] { Bound<NoArgumentFn>(m_exports, kStopRotation)(); });
}

LONG CqemTrayClient::StartRotation() noexcept {
  return Posted(
      kDispStartSEMRotation, {}, [&](IqemTraySvr& tray) { return tray.qemStartSEMRotation(); },
      [&] { Bound<NoArgumentFn>(m_exports, kStartRotation)(); });
}

// Forwarded rather than posted, so the call returns only after the tray has answered. Each text
// may be null independently of the others.
LONG CqemTrayClient::MMVAlert(const WCHAR* toolTip, const WCHAR* text,
                              const WCHAR* headline) noexcept {
  return Forward(
      [&](IqemTraySvr& tray) {
        return tray.qemMMVAlert(Wide(toolTip).Get(), Wide(text).Get(), Wide(headline).Get());
      },
      [&] {
        Bound<AlertFn>(m_exports, kMMVAlert)(Narrow(toolTip).Get(), Narrow(text).Get(),
                                             Narrow(headline).Get());
      });
}

LONG CqemTrayClient::SetKernelWindow(HWND window) noexcept {
  if (m_pTray) {
    return Forward(
        [&](IqemTraySvr& tray) {
          return tray.qemSetSEMWindow(WindowNumber(CqemKernelWindowHandle()));
        },
        [] {});
  }
  char name[kClassNameCharacters] = {};
  // A null window, a failed class query or another class leaves the window remembered before in
  // place. Call this ahead of Start, which passes on whatever is remembered, or 0 if nothing is.
  if (window && GetClassNameA(window, name, kClassNameCharacters) > 0 &&
      platform::EqualsNoCase(name, kQemKernelWindowClass))
    m_hKernelWindow = window;
  return 0;
}

// Defines a slot that takes a reader and a number: Slot is the client's method, Method the COM
// method, Which the export. The export must have the type ReaderValueFn; CardIdentified carries a
// second text and is therefore written out below.
#define QEM_READER_SLOT(Slot, Method, Which)                                                      \
  LONG CqemTrayClient::Slot(const WCHAR* reader, LONG value) noexcept {                           \
    return Forward([&](IqemTraySvr& tray) { return tray.Method(Wide(reader).Get(), value); },     \
                   [&] { Bound<ReaderValueFn>(m_exports, Which)(Narrow(reader).Get(), value); }); \
  }
QEM_READER_SLOT(CardUnknown, qemCardUnknown, kCardUnknown)
QEM_READER_SLOT(CardIdentify, qemCardIdentify, kCardIdentify)
QEM_READER_SLOT(CardActive, qemCardActive, kCardActive)
QEM_READER_SLOT(CardPresent, qemCardPresent, kCardPresent)
QEM_READER_SLOT(CardAbsent, qemCardAbsent, kCardAbsent)
QEM_READER_SLOT(AddChipTray, qemAddChipTray, kAddChipTray)
#undef QEM_READER_SLOT

LONG CqemTrayClient::CardIdentified(const WCHAR* reader, const WCHAR* cardName,
                                    LONG value) noexcept {
  return Forward(
      [&](IqemTraySvr& tray) {
        return tray.qemCardIdentified(Wide(reader).Get(), Wide(cardName).Get(), value);
      },
      [&] {
        Bound<CardIdentifiedFn>(m_exports, kCardIdentified)(Narrow(reader).Get(),
                                                            Narrow(cardName).Get(), value);
      });
}

LONG CqemTrayClient::Start() noexcept {
  // A tray object is bound only when the mode byte is 0, so the COM method receives 0 here.
  return Forward([&](IqemTraySvr& tray) { return tray.qemStartTrayApplication(m_bMode); },
                 [&] {
                   Bound<StartTrayFn>(m_exports, kStartTray)(
                       static_cast<DWORD>(WindowNumber(m_hKernelWindow)), m_bMode);
                 });
}

// The library stays loaded and bound afterwards, and the destructor calls the same export again.
LONG CqemTrayClient::Stop() noexcept {
  return Forward([&](IqemTraySvr& tray) { return tray.qemStopTrayApplication(); },
                 [&] { Bound<NoArgumentFn>(m_exports, kStopTray)(); });
}

LONG CqemTrayClient::ShowInformation(LONG textId) noexcept {
  return Posted(
      kDispShowInfoDialog, {proxy_detail::L(textId)},
      [&](IqemTraySvr& tray) { return tray.qemShowInfoDialog(textId); },
      [&] { Bound<TextNumberFn>(m_exports, kShowInformation)(textId); });
}

LONG CqemTrayClient::HideInformation() noexcept {
  return Posted(
      kDispHideInfoDialog, {}, [&](IqemTraySvr& tray) { return tray.qemHideInfoDialog(); },
      [&] { Bound<NoArgumentFn>(m_exports, kHideInformation)(); });
}

// The lock covers only the reading of the pointer. The client belongs to the slot, so the pointer
// is good until the next CqemSetKernelTray and should not be kept beyond that.
CqemTrayClient* CqemKernelTray() noexcept {
  std::lock_guard lock(KernelTrayLock());
  return KernelTraySlot().get();
}

void CqemSetKernelTray(std::unique_ptr<CqemTrayClient> tray) noexcept {
  // Declared outside the locked block so that the former client is destroyed after the lock is
  // released. Its destructor calls into the tray, and a call back to CqemKernelTray from there
  // would otherwise wait on a mutex its own thread holds.
  std::unique_ptr<CqemTrayClient> old;
  {
    std::lock_guard lock(KernelTrayLock());
    old = std::exchange(KernelTraySlot(), std::move(tray));
  }
}
