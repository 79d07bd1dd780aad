// CqemIdentifyThread: identifies the card inserted into one reader, on a thread of its own; the
// kernel's table of them (one slot per reader index 0 to 19) and the count of identifications
// in progress.
//
// Run opens a card session (mode 2), finds the card-OS module by the ATR, asks it for the card
// name, reuses the card entry of that name or builds one (serial file 2F02, SigG and PKCS#15
// data), picks the card-application module, hands flags and card to qemRegCert, and closes the
// session with 0x80000002. Progress goes to the kernel's event ring as reader events of the
// index: 0x8081 started, then 0x8082 identified or 0x8083 not identified.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/base/byte_string.h"
#include "core/base/thread.h"
#include "platform/os/types.h"

class CqemOptionsClient;

class CqemIdentifyThread final : public CqemThread {
 public:
  static constexpr LONG kSlots = 20;

  // Index -1, flags 0, delay 0; the install folder is the kernel's.
  CqemIdentifyThread();
  // Waits for the thread (a running identification uses this object).
  ~CqemIdentifyThread() override;

  // The options read at each card insertion: registration flags (bit 0 option 0x10, default
  // on; bit 1 option 0x20 on while 0x21 is 0 or unreadable; bit 2 option 0x22, default on) and
  // the delay before connecting (option 0x1100F; kept when it cannot be read).
  void ReadOptions(CqemOptionsClient& options) noexcept;

  // 0x21000001 identified; 0 the reader has no token capabilities; 0xE100FFF0 no card-OS module
  // accepted the card (session closed with 0); 0xE100FFFF no entry, no connection, or no
  // qemRegCert (session closed with 0x80000002 first, so the reader is not left locked).
  DWORD Identify() noexcept;

  LONG m_lIndex = -1;
  HWND m_hKernelWindow = nullptr;
  DWORD m_dwCreatorThread = 0;
  DWORD m_dwRegistrationFlags = 0;
  DWORD m_dwDelay = 0;
  CqemString m_strInstallFolder;  // where qemRegCert is looked for, with its separator

 protected:
  DWORD Run() override { return Identify(); }

 private:
  void Post(DWORD event) const noexcept;
};

// The kernel's 20 identification slots. Storing into a slot destroys the thread there (it is
// waited for); indices outside 0 to 19 are refused. Used under its lock.
class CqemIdentifyTable final {
 public:
  // The thread is started after it is stored. false for an index outside the table.
  bool StartIn(LONG index, std::unique_ptr<CqemIdentifyThread> thread);
  void Remove(LONG index) noexcept;
  // Asks every thread to stop, then destroys them from the first slot on.
  void StopAll() noexcept;
  ~CqemIdentifyTable() { StopAll(); }

 private:
  std::mutex m_lock;
  std::array<std::unique_ptr<CqemIdentifyThread>, CqemIdentifyThread::kSlots> m_slots;
};

CqemIdentifyTable& CqemKernelIdentifyTable();

// Identifications in progress (the certificate collection waits while it is not 0).
LONG CqemRunningIdentifications() noexcept;
