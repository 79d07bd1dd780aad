// CqemTrayReaderIcon: the notification icon of one card reader (its construction and tool tip;
// the card states and the reader menu build on it).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ui_types.h"

class CqemTrayNotifyIcon;

inline constexpr UINT kReaderIconNoCard = 201;

class CqemTrayReaderIcon {
 public:
  // Makes the notification icon (its own hidden window, the no-card image), not yet shown.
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

 private:
  std::unique_ptr<CqemTrayNotifyIcon> m_pNotifyIcon;
  HWND m_hParent = nullptr;
  DWORD m_dwSourceId = 0;
  std::string m_strReaderName;
};
