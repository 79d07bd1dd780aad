// Reader lock and card session: the named mutex, share mode, connect, power-off and PIN reset.
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/smartcard_service.h"

#include "core/base/bytes_variant.h"
#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"

namespace {

// Opens and ends a card session on a reader. Acquire takes the lock shared between processes, sets
// the share mode, connects and stores the ATR; Release can power the card off, tells the kernel
// window and gives back one lock level. Both work on the token entry, where the lock and its count
// change only under m_lockGuard and m_lSessionState records how the session stands. Each
// successful Acquire is paired with one Release, while a failed connect or an exception drops all
// levels at once.
void LogReader(const char* text, const CqemTokenEntry& entry) {
  CqemString line(text);
  line.AppendString(entry.m_strReaderName);
  CqemKernelLog().WriteLine(line.GetText());
}

// With the entry's lock guard held.
void CloseLock(CqemTokenEntry& entry) noexcept {
  // Without a lock there is nothing to do, so error paths may call this unconditionally. Otherwise
  // the count goes straight to 0, whatever the nesting depth.
  if (!entry.m_pReaderLock) return;
  entry.m_pReaderLock.reset();
  entry.m_dwLockCount = 0;
  LogReader("mutex closed for: ", entry);
}

void CloseLockGuarded(CqemTokenEntry& entry) noexcept {
  // std::mutex is not recursive: code that already holds m_lockGuard has to call CloseLock
  // instead.
  const std::lock_guard<std::mutex> guard(entry.m_lockGuard);
  CloseLock(entry);
}

}  // namespace

DWORD CqemReaderMutex::Acquire(CqemTokenEntry& entry, LONG mode) noexcept {
  if (!entry.m_pTokenModule) return QEM_E_NULL_POINTER;
  try {
    // Taken before the count is raised below, after which a first acquisition would look nested.
    // Readers that do not use the lock keep a count of 0, so each of their sessions is outermost.
    const bool outermost = entry.m_dwLockCount == 0;
    if (entry.m_dwOsClass >= kQemOsClassReaderLock && !entry.m_strReaderName.IsEmpty()) {
      const std::lock_guard<std::mutex> guard(entry.m_lockGuard);
      if (entry.m_dwLockCount == 0) {
        // One name per reader, so sessions on different readers do not wait for each other.
        CqemString name("SEM_Mutex_");
        name.AppendString(entry.m_strReaderName);
        LogReader("mutex created for: ", entry);
        DWORD waited = WAIT_FAILED;
        entry.m_pReaderLock = CqemHeldReaderLock::Take(name.GetText(), kQemReaderLockWait, waited);
        if (waited == WAIT_OBJECT_0) {
          ++entry.m_dwLockCount;
          LogReader("mutex owned for: ", entry);
        } else if (waited == WAIT_ABANDONED_0) {
          // The previous owner ended without releasing. Windows still passes ownership to this
          // waiter, so the level is counted and must be released like any other.
          ++entry.m_dwLockCount;
          LogReader("abandoned mutex owned for: ", entry);
        } else if (waited == WAIT_TIMEOUT) {
          // Another process still talks to the card: nothing may be sent now.
          LogReader("mutex timed out for: ", entry);
          // The count is still 0 here, so the caller has no level to give back.
          entry.m_lSessionState = kQemSessionNone;
          return kQemReaderLockTimedOut;
        }
      } else if (entry.m_pReaderLock) {
        ++entry.m_dwLockCount;
      }
    }
    entry.m_lLastReaderStatus = 0;
    // A loss of the card service before this session is not this session's: taken up at its
    // start (not at a nested level, which belongs to the running session).
    if (outermost) static_cast<void>(CqemCardServiceLost());
    CqemModule& module = *entry.m_pTokenModule;
    DWORD result = QEM_E_NOT_SUPPORTED;
    if (module.m_bLoaded) {
      LONG ignored = 0;
      // The mode has to be set ahead of the connect, since the GetData call below carries none.
      // Its status is ignored; the connect alone decides the result.
      static_cast<void>(module.SetData(entry.m_lReaderJob,
                                       platform::NumberVariant(static_cast<LONG>(QEMJOB_JOB_SC_SETOPTION)), platform::NumberVariant(mode), 0,
                                       &ignored));
      VARIANT atr;
      VariantInit(&atr);
      LONG slot = 0;
      result = module.GetData(entry.m_lReaderJob, platform::NumberVariant(static_cast<LONG>(QEMJOB_JOB_SC_GETSTATE)), 0,
                              &atr, &slot);
      // Converted into a local first, so the guard covers only the assignment. With a slot of 0 or
      // less the entry keeps its earlier ATR.
      if (slot > 0) {
        CqemString atrBytes;
        static_cast<void>(CqemVariantToBytes(atr, atrBytes));
        // The identification and a job may both be here on nested levels of the lock.
        const std::lock_guard<std::mutex> guard(entry.m_lockGuard);
        entry.m_strAtr = atrBytes;
      }
      VariantClear(&atr);
    }
    // Mode 1 gives 2002, mode 2 gives 2003 and mode 3 gives 2004; another mode ends in
    // kQemSessionNone even when the connect succeeded.
    const bool open = CqemSucceeded(result);
    entry.m_lSessionState =
        open && mode >= 1 && mode <= 3 ? kQemSessionExclusive + mode - 1 : kQemSessionNone;
    // Gives up nested levels too. Release calls still due from outer levels then find a count of 0
    // and leave the lock alone.
    if (!open) CloseLockGuarded(entry);
    return result;
  } catch (...) {
    qem::NoteCaught(__func__);
    CqemKernelLog().WriteLine("unexpected error");
    CloseLockGuarded(entry);
    return QEM_E_EXCEPTION;
  }
}

DWORD CqemReaderMutex::Release(CqemTokenEntry& entry, DWORD disposition) noexcept {
  if (!entry.m_pTokenModule) return QEM_E_NULL_POINTER;
  try {
    if (disposition != 0) {
      // Bit 31 only silences the window message and must not reach the module: 0x80000002 is sent
      // as action 2.
      const DWORD action = disposition & ~kQemDispositionQuiet;
      if (entry.m_pTokenModule->m_bLoaded) {
        LONG ignored = 0;
        static_cast<void>(entry.m_pTokenModule->SetData(
            entry.m_lReaderJob, platform::NumberVariant(static_cast<LONG>(QEMJOB_JOB_SC_POWER_OFF)),
            platform::NumberVariant(static_cast<LONG>(action)), 0, &ignored));
      }
      // Compared with bit 31 included, which is why the quiet power-off has a case of its own
      // beside 2.
      switch (disposition) {
        case 1:
          entry.m_lSessionState = kQemSessionReset;
          break;
        case 2:
        case 0x80000002u:
          entry.m_lSessionState = kQemSessionPoweredOff;
          break;
        case 3:
          entry.m_lSessionState = kQemSessionEjected;
          break;
        default:
          entry.m_lSessionState = kQemSessionNone;
          break;
      }
      if (action >= 1 && action <= 3 && (disposition == action || action == 2))
        entry.m_bPinVerified = 0;
    }
    if (entry.m_pCard) {
      if (disposition != 0) entry.m_pCard->m_pins.ResetAll();
      // SendNotifyMessage does not wait for a window of another thread, so a busy kernel window
      // cannot hold up the release. Reader index 2 is sent as message 0x8002.
      if (!(disposition & kQemDispositionQuiet))
        SendNotifyMessageA(entry.m_hKernelWindow,
                           kQemReaderMessageBase + static_cast<UINT>(entry.m_lIndex), 0,
                           kQemCardStateChanged);
    }
    {
      // The lock goes last, after power-off and bookkeeping, so no other process reaches the card
      // in between. The test for a count above 0 keeps it from wrapping when no level is held.
      const std::lock_guard<std::mutex> guard(entry.m_lockGuard);
      if (entry.m_dwLockCount > 0 && --entry.m_dwLockCount == 0 && entry.m_pReaderLock)
        CloseLock(entry);
    }
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    CqemKernelLog().WriteLine("unexpected error");
    CloseLockGuarded(entry);
    return QEM_E_EXCEPTION;
  }
}
