// The busy guard on the tray's rotation.
#include "kernel/base/busy_guard.h"

#include "core/base/result_codes.h"
#include "kernel/base/kernel.h"
#include "kernel/base/tray_client.h"

// Enter sets the busy flag and a completed Leave clears it, so destruction stops the rotation only
// when the job's own Leave did not finish.
CqemBusyGuard::~CqemBusyGuard() {
  if (m_bBusy) static_cast<void>(Leave());
}

CqemTrayClient* CqemBusyGuard::Tray() const noexcept {
  return m_pTray ? m_pTray : CqemKernelTray();
}

DWORD CqemBusyGuard::Enter() noexcept {
  CqemTrayClient* tray = Tray();
  if (!tray) return QEM_E_EXCEPTION;
  if (m_kernel.IsStopping()) {
    static_cast<void>(tray->StopRotation());
    return QEM_E_FAILURE;
  }
  static_cast<void>(tray->StartRotation());
  m_bBusy = true;
  return QEM_S_OK;
}

DWORD CqemBusyGuard::Leave() noexcept {
  CqemTrayClient* tray = Tray();
  if (!tray) return QEM_E_EXCEPTION;
  static_cast<void>(tray->StopRotation());
  // The flag stays set here, so a busy guard calls Leave again when it is destroyed.
  if (m_kernel.IsStopping()) return QEM_E_FAILURE;
  m_bBusy = false;
  return QEM_S_OK;
}
