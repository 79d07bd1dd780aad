// The reader icon: card states, items and the reader menu.
#include "desktop/tray_lib/reader_icon.h"

#include "desktop/tray_lib/bmp_menu.h"
#include "desktop/tray_lib/kernel_icon.h"
#include "desktop/tray_lib/notify_icon.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "desktop/tray_lib/tray_sink.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt/system_metrics.h"

namespace {

// Shows one reader as a notification icon whose image and tip follow the state of its card. Most
// state methods set a tip where needed and end in State, which records the icon id and updates the
// shell; CardIdentified does this itself and also passes the card's name to the kernel icon's
// note. A click comes through the sink to OnIconClick, which builds a menu whose commands carry
// the source id and leaves its ownership to the manager.
constexpr int kMenuStripWidth = 30;

class ReaderClickSink final : public CqemTraySink {
 public:
  explicit ReaderClickSink(CqemTrayReaderIcon* icon) : m_pIcon(icon) {}
  void OnNotify(WPARAM, LPARAM) override { m_pIcon->OnIconClick(); }

 private:
  CqemTrayReaderIcon* m_pIcon;
};

}  // namespace

CqemTrayReaderIcon::CqemTrayReaderIcon(HINSTANCE instance, DWORD sourceId, const char* readerName)
    : m_pClickSink(std::make_unique<ReaderClickSink>(this)),
      m_pNotifyIcon(std::make_unique<CqemTrayNotifyIcon>(instance)),
      m_dwSourceId(sourceId),
      m_strReaderName(readerName ? readerName : "") {
  m_pNotifyIcon->AddSink(WM_LBUTTONDOWN, m_pClickSink.get());
  m_pNotifyIcon->AddSink(WM_RBUTTONDOWN, m_pClickSink.get());
  // This fills just the record; nothing appears until Show or a state method calls Update.
  m_pNotifyIcon->LoadIcon(kReaderIconNoCard);
  m_pNotifyIcon->SetTip(kProductToolTip);
}

CqemTrayReaderIcon::~CqemTrayReaderIcon() {
  // The icon's window points to the sink, so it must go first.
  m_pNotifyIcon.reset();
  m_pClickSink.reset();
}

void CqemTrayReaderIcon::SetToolTip(const char* text) { m_pNotifyIcon->SetTip(text); }

// With load the image goes to the record and Update makes the shell call; otherwise ChangeIcon
// also sends it at once if the icon is shown. As Update adds an icon that is not shown, a state
// change after Hide brings it back.
void CqemTrayReaderIcon::State(UINT iconId, bool load) {
  m_nIconId = iconId;
  if (load)
    m_pNotifyIcon->LoadIcon(iconId);
  else
    m_pNotifyIcon->ChangeIcon(iconId);
  m_pNotifyIcon->Update();
}

void CqemTrayReaderIcon::Show() { State(kReaderIconNoCard, true); }

void CqemTrayReaderIcon::CardAbsent(const char* readerName) {
  SetToolTip(readerName);
  // Added items do not outlast the card: the next menu holds just the fixed entries until
  // AddMenuItem is called again.
  m_items.clear();
  State(kReaderIconNoCard, false);
}

void CqemTrayReaderIcon::CardPresent() { State(kReaderIconPresent, false); }

void CqemTrayReaderIcon::CardIdentify() {
  SetToolTip(TrayText(kIdentifyingText).c_str());
  State(kReaderIconIdentifying, false);
}

void CqemTrayReaderIcon::CardIdentified(const char* cardName) {
  m_nIconId = kReaderIconPresent;
  m_pNotifyIcon->ChangeIcon(kReaderIconPresent);
  if (cardName) SetToolTip(cardName);
  m_pNotifyIcon->Update();
  // Without a name the previous tip stays and no note is asked for.
  if (!cardName) return;
  if (CqemTrayKernelIcon* kernel = CqemTrayLibMgr::Get().GetKernelIcon())
    kernel->ShowInfoText(cardName);
}

void CqemTrayReaderIcon::CardUnknown() {
  SetToolTip(TrayText(kUnknownCardText).c_str());
  State(kReaderIconUnknown, false);
}

void CqemTrayReaderIcon::CardActive() { State(kReaderIconActive, false); }

void CqemTrayReaderIcon::Hide() { m_pNotifyIcon->Remove(); }

void CqemTrayReaderIcon::AddMenuItem(LONG textId, LONG commandId) {
  for (const auto& item : m_items)
    if (item.first == textId && item.second == commandId) return;
  m_items.emplace_back(textId, commandId);
}

HMENU CqemTrayReaderIcon::BuildMenu() const {
  HMENU menu = CreatePopupMenu();
  const UINT source = m_dwSourceId;
  // The source id is merged into the command, so the receiver can tell which reader was meant:
  // 0x1600 for source 2 becomes 0x1602. This needs ids that share no bits with the commands.
  for (const auto& [textId, commandId] : m_items)
    AppendTextItem(menu, static_cast<UINT>(textId), static_cast<UINT>(commandId) | source);
  if (!m_items.empty()) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendTextItem(menu, 4786, 0x1600 | source);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendTextItem(menu, 4785, 0x1700 | source);
  AppendTextItem(menu, 4783, 0x1900 | source);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendTextItem(menu, 4784, kTrayExitCommand | source);
  return menu;
}

void CqemTrayReaderIcon::OnIconClick() {
  // Without a parent there is no window to take the menu's command, so nothing is built.
  if (!m_hParent) return;
  CqemTrayLibMgr& manager = CqemTrayLibMgr::Get();
  RefreshTrayLanguage();
  auto menu = std::make_unique<CBmpMenu>(kMenuStripWidth, false);
  menu->Attach(BuildMenu());
  menu->SetGradientStartColor(manager.GetDesignColor1());
  menu->SetGradientEndColor(manager.GetDesignColor2());
  POINT cursor{};
  GetCursorPos(&cursor);
  CBmpMenu* shown = menu.get();
  manager.SetCurrentMenu(std::move(menu));
  if (CqemTrayKernelIcon* kernel = manager.GetKernelIcon()) kernel->HideInformation(true);
  // Nothing of this icon is used after tracking, since the chosen command may have released it.
  shown->TrackPopupMenu(cursor.x, cursor.y, m_hParent);
}
