// CqemTrayServer: the forwarding of IqemTraySvr to the tray library's exports.
#include "desktop/tray_server/tray_server.h"

#include <atomic>
#include <cstdint>
#include <strings.h>

#include "kernel/base/tray_proxy.h"
#include "platform/automation/bstr.h"
#include "platform/contract/window_classes.h"
#include "platform/os/ascii_case.h"
#include "platform/os/fault.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace {

using namespace qem::tray;

// The exports' places in kExports.
enum Export : int {
  // The order is binding: Bind stores the address of kExports[i] in m_exports[i], and Export casts
  // the entry at one of these numbers without a check. Counting from 0, kStopTray is 12 and
  // kHideInformation 17, so a name added in the middle needs the same place in kExports, and both
  // the array size and Bind's loop must grow with it.
  kStartTray, kAddChipTray, kCardAbsent, kCardActive, kCardPresent, kCardIdentified,
  kCardIdentify, kCardUnknown, kMMVAlert, kStartSEMRotation, kStopSEMRotation, kSetDsgnColors,
  kStopTray, kAddSEMMenuItem, kAddChipMenuItem, kHideChipIcon, kShowInformation,
  kHideInformation,
};

// Shared by the process and not tied to the object that set it: a later object still finds the
// window. Null until qemSetSEMWindow accepts one.
std::atomic<HWND> g_kernelWindow{nullptr};

// A BSTR as the library's UTF-8 text: the buffer is the conversion's own, however many bytes a
// character takes. Null stays null.
class Text {
 public:
  // The length comes from the BSTR's own prefix, so the conversion does not stop at an embedded
  // null character.
  explicit Text(BSTR text)
      : m_null(text == nullptr),
        m_text(text ? platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : "") {}
  // The pointer belongs to this object and ends with it. In the calls below the Text is a
  // temporary that lives until the export has returned.
  const char* Get() const noexcept { return m_null ? nullptr : m_text.c_str(); }
  bool IsNull() const noexcept { return m_null; }

 private:
  // Keeps a null BSTR apart from an empty one: the first gives a null pointer, the second a
  // pointer to "".
  bool m_null;
  std::string m_text;
};

// Keeps the trailing slash, so a file name can be appended directly: "/opt/a/tray" gives
// "/opt/a/". A failed or truncated query, or a path without a slash (npos + 1 is 0, so everything
// is erased), gives an empty string, and Bind then asks for the library by its bare name.
std::string ProgramFolder() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder = length && length < sizeof path ? std::string(path, length) : std::string();
  folder.erase(folder.find_last_of('/') + 1);
  return folder;
}

// The step through DWORD prevents sign extension where pointers have 64 bits: -2 becomes
// 0xFFFFFFFE and not 0xFFFFFFFFFFFFFFFE.
HWND WindowFromNumber(LONG window) noexcept {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<DWORD>(window)));
}

}  // namespace

// Builds the late-bound side of the interface: each name and DISPID leads to the same method that
// a caller of IqemTraySvr reaches directly, so both ways end in Forward.
CqemTrayServer::CqemTrayServer() : DispatchObject(kQuillboxTrayOProgId) {
  using Args = platform::DispArgs;
  // An argument that is not a plain BSTR, such as a number, counts as a null text instead of being
  // converted. The string stays the variant's; the method only reads it during the call.
  auto str = [](Args& a, UINT i) -> BSTR {
    VARIANT& v = a.Raw(i);
    return v.vt == VT_BSTR ? v.bstrVal : nullptr;
  };
  // The body is captured by value because the stored handler is called long after this constructor
  // has returned.
  auto add = [this](const char* name, DISPID id, UINT count, auto body) {
    AddMethod(name, id, [body](Args& a, VARIANT*) { return body(a); }, count, count);
  };
  add("qemStartTrayApplication", kDispStartTrayApplication, 1,
      [this](Args& a) { return qemStartTrayApplication(a.Long(0)); });
  add("qemAddChipTray", kDispAddChipTray, 2,
      [this, str](Args& a) { return qemAddChipTray(str(a, 0), a.Long(1)); });
  add("qemCardAbsent", kDispCardAbsent, 2,
      [this, str](Args& a) { return qemCardAbsent(str(a, 0), a.Long(1)); });
  add("qemCardIdentified", kDispCardIdentified, 3,
      [this, str](Args& a) { return qemCardIdentified(str(a, 0), str(a, 1), a.Long(2)); });
  add("qemCardActive", kDispCardActive, 2,
      [this, str](Args& a) { return qemCardActive(str(a, 0), a.Long(1)); });
  add("qemCardIdentify", kDispCardIdentify, 2,
      [this, str](Args& a) { return qemCardIdentify(str(a, 0), a.Long(1)); });
  add("qemCardUnknown", kDispCardUnknown, 2,
      [this, str](Args& a) { return qemCardUnknown(str(a, 0), a.Long(1)); });
  add("qemSetSEMWindow", kDispSetSEMWindow, 1,
      [this](Args& a) { return qemSetSEMWindow(a.Long(0)); });
  add("qemMMVAlert", kDispMMVAlert, 3,
      [this, str](Args& a) { return qemMMVAlert(str(a, 0), str(a, 1), str(a, 2)); });
  add("qemStartSEMRotation", kDispStartSEMRotation, 0,
      [this](Args&) { return qemStartSEMRotation(); });
  add("qemStopSEMRotation", kDispStopSEMRotation, 0, [this](Args&) { return qemStopSEMRotation(); });
  add("qemSetDsgnColors", kDispSetDsgnColors, 2,
      [this](Args& a) { return qemSetDsgnColors(a.Long(0), a.Long(1)); });
  add("qemAddSEMMenuItem", kDispAddSEMMenuItem, 2,
      [this](Args& a) { return qemAddSEMMenuItem(a.Long(0), a.Long(1)); });
  add("qemAddChipMenuItem", kDispAddChipMenuItem, 3,
      [this, str](Args& a) { return qemAddChipMenuItem(str(a, 0), a.Long(1), a.Long(2)); });
  add("qemHideChipIcon", kDispHideChipIcon, 1,
      [this, str](Args& a) { return qemHideChipIcon(str(a, 0)); });
  add("qemCardPresent", kDispCardPresent, 2,
      [this, str](Args& a) { return qemCardPresent(str(a, 0), a.Long(1)); });
  add("setActiveWindow", kDispSetActiveWindow, 1,
      [this](Args& a) { return setActiveWindow(a.Long(0)); });
  add("qemShowInfoDialog", kDispShowInfoDialog, 1,
      [this](Args& a) { return qemShowInfoDialog(a.Long(0)); });
  add("qemHideInfoDialog", kDispHideInfoDialog, 0, [this](Args&) { return qemHideInfoDialog(); });
  add("qemStopTrayApplication", kDispStopTrayApplication, 0,
      [this](Args&) { return qemStopTrayApplication(); });
}

// An object that never bound the library leaves the tray and the class registration alone.
// WithdrawClass may already have run through qemStopTrayApplication; its second call then finds
// the cookie 0 and does nothing.
CqemTrayServer::~CqemTrayServer() {
  // The library stays loaded for the process: its widgets and timers may still have deferred
  // work queued when the last object goes.
  if (m_hLibrary)
    if (auto stop = Export<NoArgumentFn>(kStopTray)) {
      stop();
      CqemTrayExeModule::WithdrawClass();
    }
}

// IqemTraySvr is the second base, so its pointer differs from the DispatchObject one and needs the
// cast. Other interface ids are left to the base.
HRESULT CqemTrayServer::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject && riid == IID_IqemTraySvr) {
    *ppvObject = static_cast<IqemTraySvr*>(this);
    AddRef();
    return S_OK;
  }
  return DispatchObject::QueryInterface(riid, ppvObject);
}

HWND CqemTrayServer::KernelWindow() noexcept { return g_kernelWindow.load(); }

// All or nothing: m_hLibrary is set only after all eighteen addresses are found, so a non-null
// handle means that any Export index can be called. After a failure it stays null and the next
// forwarded call tries again.
bool CqemTrayServer::Bind() noexcept {
  if (m_hLibrary) return true;
  const HMODULE library = LoadLibraryA((ProgramFolder() + "qemTrayLib.dll").c_str());
  if (!library) return false;
  for (int i = 0; i < 18; ++i) {
    m_exports[i] = reinterpret_cast<void*>(GetProcAddress(library, kExports[i]));
    if (!m_exports[i]) {
      FreeLibrary(library);
      // The addresses found so far point into the library just released.
      for (void*& entry : m_exports) entry = nullptr;
      return false;
    }
  }
  m_hLibrary = library;
  return true;
}

// The common way of the interface's methods: bind on first use, then run the work. S_OK comes back
// even when the library is missing or the work threw, so a caller cannot tell from the result
// whether the tray did anything. The catch also keeps exceptions from leaving a noexcept function,
// which would end the process.
template <class Work>
HRESULT CqemTrayServer::Forward(Work&& work) noexcept {
  try {
    if (Bind()) work();
  } catch (...) {
    platform::NoteCaught(__func__);
    // the tray reports nothing back
  }
  return S_OK;
}

// The library gets the kernel window known at this moment, or 0 when none was accepted, so
// qemSetSEMWindow has to come first for it to receive one. Only the low byte of mode is passed on:
// 257 arrives as 1.
HRESULT CqemTrayServer::qemStartTrayApplication(LONG mode) {
  return Forward([&] {
    const auto window = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(KernelWindow()));
    Export<StartTrayFn>(kStartTray)(window, static_cast<BYTE>(mode));
  });
}

// Generates the methods that take a reader and a number. A null reader is dropped without a call,
// while an empty one is forwarded as "".
#define QEM_READER_METHOD(method, slot)                                              \
  HRESULT CqemTrayServer::method(BSTR reader, LONG value) {                          \
    return Forward([&] {                                                              \
      if (!reader) return;                                                            \
      Export<ReaderValueFn>(slot)(Text(reader).Get(), value);                        \
    });                                                                               \
  }
QEM_READER_METHOD(qemAddChipTray, kAddChipTray)
QEM_READER_METHOD(qemCardAbsent, kCardAbsent)
QEM_READER_METHOD(qemCardActive, kCardActive)
QEM_READER_METHOD(qemCardIdentify, kCardIdentify)
QEM_READER_METHOD(qemCardUnknown, kCardUnknown)
QEM_READER_METHOD(qemCardPresent, kCardPresent)
#undef QEM_READER_METHOD

HRESULT CqemTrayServer::qemCardIdentified(BSTR reader, BSTR cardName, LONG value) {
  // Both texts are required; if either is null the export is not called.
  return Forward([&] {
    if (!reader || !cardName) return;
    Export<CardIdentifiedFn>(kCardIdentified)(Text(reader).Get(), Text(cardName).Get(), value);
  });
}

HRESULT CqemTrayServer::qemMMVAlert(BSTR toolTip, BSTR text, BSTR headline) {
  // Null texts are not filtered here: each reaches the export as a null pointer.
  return Forward([&] {
    Export<AlertFn>(kMMVAlert)(Text(toolTip).Get(), Text(text).Get(), Text(headline).Get());
  });
}

HRESULT CqemTrayServer::qemSetSEMWindow(LONG window) {
  return Forward([&] {
    const HWND handle = WindowFromNumber(window);
    char name[2049] = {};
    // A number that names no window gives no class name, and the window stored before stays.
    // Passing 0 therefore does not clear it.
    if (GetClassNameA(handle, name, sizeof name) <= 0) return;
    // Only a window of the kernel's class is taken, compared without regard to case. It later
    // receives the session-end messages and the focus.
    if (platform::EqualsNoCase(name, kQemKernelWindowClass)) g_kernelWindow = handle;
  });
}

HRESULT CqemTrayServer::setActiveWindow(LONG window) {
  return Forward([&] {
    // 0 stands for the stored kernel window; if there is none, nothing happens.
    if (window) {
      SetForegroundWindow(WindowFromNumber(window));
    } else if (const HWND kernel = KernelWindow()) {
      SetForegroundWindow(kernel);
    }
  });
}

HRESULT CqemTrayServer::qemStartSEMRotation() {
  return Forward([&] { Export<NoArgumentFn>(kStartSEMRotation)(); });
}
HRESULT CqemTrayServer::qemStopSEMRotation() {
  return Forward([&] { Export<NoArgumentFn>(kStopSEMRotation)(); });
}
HRESULT CqemTrayServer::qemSetDsgnColors(LONG first, LONG second) {
  return Forward([&] { Export<ColorsFn>(kSetDsgnColors)(first, second); });
}
HRESULT CqemTrayServer::qemAddSEMMenuItem(LONG textId, LONG commandId) {
  return Forward([&] { Export<SemMenuItemFn>(kAddSEMMenuItem)(textId, commandId); });
}
HRESULT CqemTrayServer::qemAddChipMenuItem(BSTR reader, LONG textId, LONG commandId) {
  // A null reader is passed on as a null pointer, unlike in the card methods above;
  // qemHideChipIcon does the same.
  return Forward(
      [&] { Export<ChipMenuItemFn>(kAddChipMenuItem)(Text(reader).Get(), textId, commandId); });
}
HRESULT CqemTrayServer::qemHideChipIcon(BSTR reader) {
  return Forward([&] { Export<ReaderFn>(kHideChipIcon)(Text(reader).Get()); });
}
HRESULT CqemTrayServer::qemShowInfoDialog(LONG textId) {
  return Forward([&] { Export<TextNumberFn>(kShowInformation)(textId); });
}
HRESULT CqemTrayServer::qemHideInfoDialog() {
  return Forward([&] { Export<NoArgumentFn>(kHideInformation)(); });
}
HRESULT CqemTrayServer::qemStopTrayApplication() {
  // The class is withdrawn only after the stop export has returned. If the library cannot be
  // bound, the work is skipped and the class stays registered.
  return Forward([&] {
    Export<NoArgumentFn>(kStopTray)();
    CqemTrayExeModule::WithdrawClass();
  });
}
