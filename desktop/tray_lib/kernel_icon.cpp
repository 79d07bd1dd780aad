// The kernel icon: image, menu, busy animation, information window and alert.
#include "desktop/tray_lib/kernel_icon.h"

#include <QTimer>

#include <cstring>

#include "core/base/process_finder.h"
#include "core/base/byte_string.h"
#include "core/config/language_dlls.h"
#include "desktop/tray_lib/bmp_menu.h"
#include "desktop/tray_lib/info_dlg.h"
#include "desktop/tray_lib/notify_icon.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "desktop/tray_lib/tray_sink.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt/shell_notify.h"

namespace {

// Drives the kernel's notification icon: its image, the busy animation, the popup menu and the
// information note. A button press comes from the notify window through the click sink to OnClick,
// which builds the menu, hands it to the manager and tracks it. StartRotation, ShowFrame and
// StopRotation share the frame counters and one timer, made on the first start. Note texts come
// from TrayText or the caller and go to a dialog that is made on first need and moves on its own
// timer.
constexpr int kMenuStripWidth = 30;

// The fixed entries of the kernel menu after the added items.
struct FixedEntry {
  UINT textId;  // 0: separator
  UINT command;
};
constexpr FixedEntry kFixedEntries[] = {
    {4786, 0x1600}, {4785, 0x1700}, {5081, 0x2100}, {4783, 0x1900}, {0, 0}, {4784, 0x1800},
};

class KernelClickSink final : public CqemTraySink {
 public:
  explicit KernelClickSink(CqemTrayKernelIcon* icon) : m_pIcon(icon) {}
  void OnNotify(WPARAM, LPARAM) override { m_pIcon->OnClick(); }

 private:
  CqemTrayKernelIcon* m_pIcon;
};

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, as an empty string is
// found at any position.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

// A failed look-up and an empty text both give an empty string, so callers cannot tell them apart.
std::string TrayText(UINT textId) {
  CqemString text;
  if (!CqemSucceeded(TrayLanguages().FindText(textId, text)) || text.IsEmpty()) return {};
  return std::string(text.GetText(), text.GetLength());
}

void AppendTextItem(HMENU menu, UINT textId, UINT command) {
  const std::string text = TrayText(textId);
  AppendMenuA(menu, MF_STRING, command, text.c_str());
}

CqemTrayKernelIcon::CqemTrayKernelIcon(HINSTANCE instance)
    : m_pClickSink(std::make_unique<KernelClickSink>(this)),
      m_pNotifyIcon(std::make_unique<CqemTrayNotifyIcon>(instance)),
      m_hInstance(instance) {
  m_pNotifyIcon->AddSink(WM_LBUTTONDOWN, m_pClickSink.get());
  m_pNotifyIcon->AddSink(WM_RBUTTONDOWN, m_pClickSink.get());
  m_pNotifyIcon->SetTip(kProductToolTip);
}

CqemTrayKernelIcon::~CqemTrayKernelIcon() {
  // The timer goes quiet first because its handler draws through the notification icon.
  if (m_pRotation) m_pRotation->stop();
  // The icon's window holds a plain pointer to the sink, so the icon must go before the sink does.
  m_pNotifyIcon.reset();
  m_pClickSink.reset();
}

void CqemTrayKernelIcon::Show(HICON icon) {
  m_pNotifyIcon->SetIcon(icon);
  m_pNotifyIcon->Update();
}

bool CqemTrayKernelIcon::IsRotating() const noexcept {
  return m_pRotation && m_pRotation->isActive();
}

void CqemTrayKernelIcon::ShowFrame() {
  m_nFrameShown = kDesignIconFirst + m_nNextFrame;
  m_pNotifyIcon->SetIcon(CqemTrayLibMgr::Get().GetDesignIcon(m_nFrameShown));
  m_pNotifyIcon->Update();
  // With the icons 110 to 113, frame 3 shows 113 and the counter wraps to 0, so the next tick
  // shows 110.
  m_nNextFrame = (m_nNextFrame + 1) % kDesignIconCount;
}

void CqemTrayKernelIcon::StartRotation() {
  if (IsRotating()) return;
  if (!m_pRotation) {
    m_pRotation = std::make_unique<QTimer>();
    m_pRotation->setInterval(kRotationIntervalMs);
    QObject::connect(m_pRotation.get(), &QTimer::timeout, [this] {
      // Qt does not support exceptions that leave a slot, so they must end inside the handler.
      try {
        ShowFrame();
      } catch (const std::exception&) {
        // no manager any more: the next stop ends the timer
      }
    });
  }
  m_pNotifyIcon->SetTip(TrayText(kRotationToolTipText).c_str());
  m_nNextFrame = 0;
  // The timer first fires after a full interval, so the first frame is drawn here to make the
  // change visible at once.
  ShowFrame();
  m_pRotation->start();
}

void CqemTrayKernelIcon::StopRotation() {
  // When no animation runs, the image given to Show and the current tip stay as they are.
  if (!IsRotating()) return;
  m_pRotation->stop();
  m_nNextFrame = 0;
  m_nFrameShown = kDesignIconFirst;
  m_pNotifyIcon->SetIcon(CqemTrayLibMgr::Get().GetDesignIcon(kDesignIconFirst));
  m_pNotifyIcon->SetTip(kProductToolTip);
  m_pNotifyIcon->Update();
}

void CqemTrayKernelIcon::AddMenuItem(LONG textId, LONG commandId) {
  // Both numbers must match for a duplicate: (5000, 1) and (5000, 2) are two entries with the same
  // text.
  for (const auto& item : m_items)
    if (item.first == textId && item.second == commandId) return;
  m_items.emplace_back(textId, commandId);
}

HMENU CqemTrayKernelIcon::BuildMenu() const {
  HMENU menu = CreatePopupMenu();
  for (const auto& [textId, commandId] : m_items)
    AppendTextItem(menu, static_cast<UINT>(textId), static_cast<UINT>(commandId));
  if (!m_items.empty()) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  for (const FixedEntry& entry : kFixedEntries) {
    if (entry.textId)
      AppendTextItem(menu, entry.textId, entry.command);
    else
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  }
  return menu;
}

void CqemTrayKernelIcon::OnClick() {
  CqemTrayLibMgr& manager = CqemTrayLibMgr::Get();
  RefreshTrayLanguage();
  auto menu = std::make_unique<CBmpMenu>(kMenuStripWidth, false);
  menu->Attach(BuildMenu());
  menu->SetGradientStartColor(manager.GetDesignColor1());
  menu->SetGradientEndColor(manager.GetDesignColor2());
  POINT cursor{};
  GetCursorPos(&cursor);
  // The plain pointer is taken before the move empties the unique_ptr; from then on the manager
  // owns the menu.
  CBmpMenu* shown = menu.get();
  manager.SetCurrentMenu(std::move(menu));
  HideInformation(true);
  shown->TrackPopupMenu(cursor.x, cursor.y, m_hParent);
  // The menu's command may have released the manager (and this icon) meanwhile.
  CqemTrayLibMgr& after = CqemTrayLibMgr::Get();
  // Just the address of this is compared; no member is read, since the icon may be gone by now.
  if (after.GetKernelIcon() != this || after.IsPortableCfg()) return;
  DWORD processId = 0;
  if (!CqemProcessFinder().FindInSession("qemSEMx.exe", processId)) after.Release();
}

void CqemTrayKernelIcon::ShowInformation(LONG textId) {
  std::string text = TrayText(static_cast<UINT>(textId));
  ReplaceAll(text, "%1", kProductToolTip);
  ShowInfoText(text.c_str());
}

void CqemTrayKernelIcon::ShowInfoText(const char* text) {
  if (!text) return;
  try {
    if (!m_hTaskbar) m_hTaskbar = platform::ui::TaskbarWindow();
    // The note moves on its own: the caller (the kernel, across a process) is answered at once.
    if (!m_pInfoDlg) {
      m_pInfoDlg = std::make_unique<CqemTrayInfoDlg>();
      m_pInfoDlg->SetTaskbarWindow(m_hTaskbar);
    }
    // The text must be set before the layout, which sizes the note by it and shows nothing for an
    // empty one.
    m_pInfoDlg->SetText(text);
    m_pInfoDlg->BeginLayout();
  } catch (const std::exception&) {
    // the information window is a courtesy: the tray goes on without it
  }
}

void CqemTrayKernelIcon::HideInformation(bool immediately) {
  try {
    // Hiding before the first note has been asked for does not create the dialog.
    if (!m_pInfoDlg) return;
    if (immediately)
      m_pInfoDlg->Hide(true);
    else
      m_pInfoDlg->BeginHide();
  } catch (const std::exception&) {
    // as above
  }
}

void CqemTrayKernelIcon::Alert(const char* toolTip, const char* text, const char* headline) {
  if (toolTip) m_pNotifyIcon->SetTip(toolTip);
  // Balloon takes the title first, the reverse of the parameter order here, and does nothing while
  // the icon is not shown.
  m_pNotifyIcon->Balloon(headline ? headline : "", text ? text : "");
}
