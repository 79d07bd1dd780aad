// CqemBusyGuard: the busy state of the kernel while a job's worker runs, shown by the tray's
// rotating icon. One instance brackets a job; as a scope object it leaves the busy state when
// it is destroyed.
#pragma once

#include "platform/os/types.h"

class CqemSEM;
class CqemTrayClient;

class CqemBusyGuard final {
 public:
  // The kernel's tray client is asked for at each call when no tray is given.
  explicit CqemBusyGuard(CqemSEM& kernel, CqemTrayClient* tray = nullptr) noexcept
      : m_kernel(kernel), m_pTray(tray) {}
  // Leaves the busy state when it was entered.
  ~CqemBusyGuard();
  CqemBusyGuard(const CqemBusyGuard&) = delete;
  CqemBusyGuard& operator=(const CqemBusyGuard&) = delete;

  // 0xE100FFFF without a tray; a stopping kernel: the rotation stops, 0xE100F000; else the
  // rotation starts and the guard is busy, 0x21000001.
  DWORD Enter() noexcept;
  // 0xE100FFFF without a tray; the rotation stops; a stopping kernel: 0xE100F000; else the
  // guard is idle, 0x21000001.
  DWORD Leave() noexcept;
  bool IsBusy() const noexcept { return m_bBusy; }

 private:
  CqemTrayClient* Tray() const noexcept;

  CqemSEM& m_kernel;
  CqemTrayClient* m_pTray;
  bool m_bBusy = false;
};
