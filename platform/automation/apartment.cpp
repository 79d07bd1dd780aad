// Per-thread COM initialisation counts and the process's multithreaded apartment.
#include "platform/automation/apartment.h"

#include <atomic>
#include <mutex>

#include "platform/automation/internal/apartment_context.h"
#include "platform/automation/internal/apartment_state.h"
#include "platform/os/win_errors.h"

namespace platform::automation {
namespace {

struct ThreadState {
  ULONG count = 0;
  Apartment::Kind kind = Apartment::Kind::None;
};

thread_local ThreadState t_state;

// Threads in the multithreaded apartment; the mutex orders its start and end with the
// revocation of its class objects.
struct MultiThreaded {
  std::mutex mutex;
  ULONG members = 0;
};

MultiThreaded& TheMultiThreaded() {
  static MultiThreaded* state = new MultiThreaded;  // never destroyed: threads may end late
  return *state;
}

}  // namespace

Apartment CurrentApartment() noexcept {
  if (t_state.count > 0) {
    Apartment own{t_state.kind, {}};
    if (own.kind == Apartment::Kind::SingleThreaded) own.owner = std::this_thread::get_id();
    return own;
  }
  MultiThreaded& mta = TheMultiThreaded();
  std::lock_guard lock(mta.mutex);
  return mta.members > 0 ? Apartment{Apartment::Kind::MultiThreaded, {}} : Apartment{};
}

}  // namespace platform::automation

using platform::automation::Apartment;
using platform::automation::t_state;
using platform::automation::TheMultiThreaded;

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) noexcept {
  constexpr DWORD kKnown =
      COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (pvReserved || (dwCoInit & ~kKnown)) return E_INVALIDARG;
  const Apartment::Kind kind = (dwCoInit & COINIT_APARTMENTTHREADED)
                                   ? Apartment::Kind::SingleThreaded
                                   : Apartment::Kind::MultiThreaded;
  if (t_state.count > 0) {
    if (t_state.kind != kind) return RPC_E_CHANGED_MODE;
    ++t_state.count;
    return S_FALSE;
  }
  if (kind == Apartment::Kind::MultiThreaded) {
    auto& mta = TheMultiThreaded();
    std::lock_guard lock(mta.mutex);
    ++mta.members;
  }
  t_state.kind = kind;
  t_state.count = 1;
  return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) noexcept {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() noexcept {
  if (t_state.count == 0) return;
  if (--t_state.count > 0) return;
  if (t_state.kind == Apartment::Kind::SingleThreaded) {
    const Apartment own{Apartment::Kind::SingleThreaded, std::this_thread::get_id()};
    platform::automation::RevokeApartmentClassObjects(own);
    platform::automation::EndApartmentRemoting(own);
  } else {
    auto& mta = TheMultiThreaded();
    std::unique_lock lock(mta.mutex);
    const bool last = --mta.members == 0;
    lock.unlock();
    if (last) {
      const Apartment shared{Apartment::Kind::MultiThreaded, {}};
      platform::automation::RevokeApartmentClassObjects(shared);
      platform::automation::EndApartmentRemoting(shared);
    }
  }
  t_state.kind = Apartment::Kind::None;
}
