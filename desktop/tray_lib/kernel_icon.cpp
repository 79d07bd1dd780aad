// The kernel icon's construction and image.
#include "desktop/tray_lib/kernel_icon.h"

#include "desktop/tray_lib/notify_icon.h"

CqemTrayKernelIcon::CqemTrayKernelIcon(HINSTANCE instance)
    : m_pNotifyIcon(std::make_unique<CqemTrayNotifyIcon>(instance)) {
  m_pNotifyIcon->SetTip(kProductToolTip);
}

CqemTrayKernelIcon::~CqemTrayKernelIcon() = default;

void CqemTrayKernelIcon::Show(HICON icon) {
  m_pNotifyIcon->SetIcon(icon);
  m_pNotifyIcon->Update();
}
