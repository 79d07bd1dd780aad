// CqemTrayKernelIcon: the kernel's own notification icon (its construction, image and busy
// animation's stop; the menu, animation and information window build on it).
#pragma once

#include <memory>

#include "platform/ui/ui_types.h"

class CqemTrayNotifyIcon;

inline constexpr const char* kProductToolTip = "Varentek Quillbox";

class CqemTrayKernelIcon {
 public:
  // Makes the notification icon (its own hidden window) with the product tool tip, not shown.
  explicit CqemTrayKernelIcon(HINSTANCE instance);
  // Removes the icon from the notification area.
  virtual ~CqemTrayKernelIcon();
  CqemTrayKernelIcon(const CqemTrayKernelIcon&) = delete;
  CqemTrayKernelIcon& operator=(const CqemTrayKernelIcon&) = delete;

  void SetParent(HWND parent) noexcept { m_hParent = parent; }
  HWND GetParent() const noexcept { return m_hParent; }
  // The image becomes icon; the first call adds the icon, later ones modify it.
  void Show(HICON icon);
  // Ends the busy animation and waits for it; nothing when none runs.
  virtual void StopRotation() {}
  CqemTrayNotifyIcon& GetNotifyIcon() noexcept { return *m_pNotifyIcon; }

 private:
  std::unique_ptr<CqemTrayNotifyIcon> m_pNotifyIcon;
  HWND m_hParent = nullptr;
};
