// CqemTrayReaderIcon: the notification icon of one card reader: the card state as icon and tool
// tip, the items the kernel added for the reader and the reader menu.
//
// Every operation runs on the GUI thread (the exports marshal there), so the icon needs no lock
// of its own.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui_types.h"

class CqemTrayNotifyIcon;
class CqemTraySink;

// The reader icons: no card, identifying, present or identified, not recognised, in use.
inline constexpr UINT kReaderIconNoCard = 201;
inline constexpr UINT kReaderIconIdentifying = 202;
inline constexpr UINT kReaderIconPresent = 203;
inline constexpr UINT kReaderIconUnknown = 204;
inline constexpr UINT kReaderIconActive = 205;
inline constexpr UINT kIdentifyingText = 4908;
inline constexpr UINT kUnknownCardText = 4909;

class CqemTrayReaderIcon {
 public:
  // Makes the notification icon (its own hidden window, the no-card image), not yet shown;
  // either mouse button opens the reader menu.
  CqemTrayReaderIcon(HINSTANCE instance, DWORD sourceId, const char* readerName);
  // Removes the icon from the notification area.
  virtual ~CqemTrayReaderIcon();
  CqemTrayReaderIcon(const CqemTrayReaderIcon&) = delete;
  CqemTrayReaderIcon& operator=(const CqemTrayReaderIcon&) = delete;

  void SetParent(HWND parent) noexcept { m_hParent = parent; }
  HWND GetParent() const noexcept { return m_hParent; }
  DWORD GetSourceId() const noexcept { return m_dwSourceId; }
  const std::string& GetReaderName() const noexcept { return m_strReaderName; }
  // The icon's tool tip (a shown icon shows it at once).
  void SetToolTip(const char* text);
  CqemTrayNotifyIcon& GetNotifyIcon() noexcept { return *m_pNotifyIcon; }
  // The icon resource shown last (201 to 205).
  UINT GetIconId() const noexcept { return m_nIconId; }

  // The card states; each shows the icon (again, after hiding).
  void Show();
  void CardAbsent(const char* readerName);  // also empties the reader's items
  void CardPresent();
  void CardIdentify();
  // The card name (not null) becomes the tip and shows in the kernel's information window.
  void CardIdentified(const char* cardName);
  void CardUnknown();
  void CardActive();
  void Hide();

  // Appends the pair unless it is in the list already.
  void AddMenuItem(LONG textId, LONG commandId);
  const std::vector<std::pair<LONG, LONG>>& GetMenuItems() const noexcept { return m_items; }
  // The reader menu as a new popup menu handle (the caller owns it); every command carries
  // the source id.
  HMENU BuildMenu() const;
  // The click: builds, keeps (manager) and tracks the reader menu; nothing without a parent.
  void OnIconClick();

 private:
  void State(UINT iconId, bool load);

  std::unique_ptr<CqemTraySink> m_pClickSink;
  std::unique_ptr<CqemTrayNotifyIcon> m_pNotifyIcon;
  HWND m_hParent = nullptr;
  DWORD m_dwSourceId = 0;
  std::vector<std::pair<LONG, LONG>> m_items;
  std::string m_strReaderName;
  UINT m_nIconId = kReaderIconNoCard;
};
