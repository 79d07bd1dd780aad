// The tray manager: reader list, release, design icons, and the export flags.
#include "desktop/tray_lib/tray_lib_mgr.h"

#include "core/base/exception.h"
#include "core/base/result_codes.h"
#include "desktop/tray_lib/bmp_menu.h"
#include "desktop/tray_lib/design.h"
#include "desktop/tray_lib/kernel_icon.h"
#include "desktop/tray_lib/msg_wnd.h"
#include "desktop/tray_lib/reader_icon.h"
#include "desktop/tray_lib/tray_app.h"
#include "platform/automation/variant.h"

// Keeps the tray's windows, icons and last menu in one static object reached through Get.
// EnsureMessageWindow sets the parent handle that the kernel icon and new reader icons receive, so
// a reader added earlier gets a null parent. Release takes the icons down before that window and
// leaves the object usable: the Ensure methods can build the parts again.
CqemTrayLibMgr::CqemTrayLibMgr() = default;

CqemTrayLibMgr::~CqemTrayLibMgr() { Release(); }

CqemTrayLibMgr& CqemTrayLibMgr::Get() {
  static CqemTrayLibMgr manager;
  // Checked on every call, not just the first, so clearing the flag later makes Get throw again.
  if (!manager.m_bInitialised) throw CqemException("Invalid Initialization state in CqemTrayLibMgr");
  return manager;
}

CqemTrayReaderIcon& CqemTrayLibMgr::FindOrAddReader(const char* readerName, DWORD sourceId) {
  // A null name counts as the empty name, so both share one entry.
  const std::string name = readerName ? readerName : "";
  for (const auto& entry : m_readers)
    if (entry.name == name) return *entry.icon;
  auto icon = std::make_unique<CqemTrayReaderIcon>(CqemTrayApp::Instance().GetModuleInstance(),
                                                   sourceId, name.c_str());
  icon->SetParent(m_hParent);
  icon->SetToolTip(name.c_str());
  m_readers.push_back({name, std::move(icon)});
  // The reference is to the icon on the heap, so it survives growth of the vector and ends with
  // Release.
  return *m_readers.back().icon;
}

CqemTrayReaderIcon* CqemTrayLibMgr::GetReader(std::size_t index) const {
  return index < m_readers.size() ? m_readers[index].icon.get() : nullptr;
}

void CqemTrayLibMgr::Release() {
  for (auto& entry : m_readers) entry.icon.reset();
  m_readers.clear();
  if (m_pKernelIcon) {
    m_pKernelIcon->StopRotation();
    m_pKernelIcon.reset();
  }
  m_pMsgWnd.reset();
  // Cleared with its window, so icons made later are not given a dead handle.
  m_hParent = nullptr;
  // The menu is a widget: it must not outlive the application as part of a static. One still
  // tracking (a release from its own command) goes once its loop has returned.
  if (m_pCurrentMenu && m_pCurrentMenu->IsOpen()) {
    m_pCurrentMenu->CloseChain();
    // Giving up ownership here leaves the pointer null, so the reset below does not delete the
    // menu a second time.
    m_pCurrentMenu.release()->deleteLater();
  }
  m_pCurrentMenu.reset();
}

void CqemTrayLibMgr::LoadDesignIcons(CqemDesign& design) {
  VARIANT value;
  VariantInit(&value);
  for (int i = 0; i < kDesignIconCount; ++i) {
    LONG result = 0;
    const HRESULT hr = design.GetValue(kDesignIconFirst + i, &value, &result);
    // Both the call's HRESULT and the code it wrote to result must report success.
    if (SUCCEEDED(hr) && CqemSucceeded(static_cast<DWORD>(result)))
      m_hIcons[i] = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(value.ulVal));
    VariantClear(&value);
  }
  for (HICON icon : m_hIcons)
    if (!icon) throw CqemException("Resource Initialization failed");
}

HICON CqemTrayLibMgr::GetDesignIcon(LONG id) const noexcept {
  const LONG index = id - kDesignIconFirst;
  // Id 113 gives index 3; 109 gives -1 and 114 gives 4, and both answer null.
  return index >= 0 && index < kDesignIconCount ? m_hIcons[index] : nullptr;
}

CqemTrayMsgWnd& CqemTrayLibMgr::EnsureMessageWindow() {
  if (!m_pMsgWnd) {
    m_pMsgWnd = std::make_unique<CqemTrayMsgWnd>(CqemTrayApp::Instance().GetModuleInstance());
    m_pMsgWnd->Create();
    m_hParent = m_pMsgWnd->GetSafeHwnd();
  }
  return *m_pMsgWnd;
}

CqemTrayKernelIcon& CqemTrayLibMgr::EnsureKernelIcon() {
  EnsureMessageWindow();
  if (!m_pKernelIcon) {
    m_pKernelIcon = std::make_unique<CqemTrayKernelIcon>(CqemTrayApp::Instance().GetModuleInstance());
    m_pKernelIcon->SetParent(m_hParent);
  }
  return *m_pKernelIcon;
}

void CqemTrayLibMgr::SetCurrentMenu(std::unique_ptr<CBmpMenu> menu) {
  // The old menu is destroyed while the member is empty; move assignment alone would store the new
  // one first.
  m_pCurrentMenu.reset();
  m_pCurrentMenu = std::move(menu);
}

std::atomic<bool>& TrayStopping() noexcept {
  static std::atomic<bool> stopping{false};
  return stopping;
}

std::atomic<bool>& TrayBusy() noexcept {
  static std::atomic<bool> busy{false};
  return busy;
}
