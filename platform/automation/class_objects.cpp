// Registered class objects, CoGetClassObject and CoCreateInstance.
#include "platform/automation/class_registry.h"

#include <mutex>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/internal/apartment_context.h"
#include "platform/automation/internal/apartment_state.h"
#include "platform/automation/internal/class_objects.h"
#include "platform/automation/internal/class_publication.h"
#include "platform/automation/internal/class_store.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/inproc_library.h"
#include "platform/automation/internal/key_names.h"
#include "platform/automation/internal/local_activation.h"

namespace platform::automation {
namespace {

// CoCreateInstance asks a class this often when its server ends under it.
constexpr int kCreateAttempts = 3;

struct Registration {
  DWORD cookie;
  CLSID clsid;
  ComPtr<IUnknown> object;
  DWORD context;
  DWORD flags;
  Apartment apartment;
  bool used = false;  // a single-use registration that served its request
};

struct Registrations {
  std::mutex mutex;
  std::vector<Registration> entries;
  DWORD nextCookie = 1;
};

Registrations& TheRegistrations() {
  static Registrations* registrations =
      new Registrations;  // never destroyed: objects may outlive exit
  return *registrations;
}

// How a registration serves a request: in-process (directly), as a local server, or not.
enum class Match { None, Inproc, Local };

Match Serves(const Registration& entry, DWORD requested) {
  // A multiple-use local registration also serves its own process.
  if ((requested & CLSCTX_INPROC) &&
      ((entry.context & CLSCTX_INPROC_SERVER) ||
       ((entry.context & CLSCTX_LOCAL_SERVER) && (entry.flags & REGCLS_MULTIPLEUSE))))
    return Match::Inproc;
  if ((requested & CLSCTX_LOCAL_SERVER) && (entry.context & CLSCTX_LOCAL_SERVER) && !entry.used)
    return Match::Local;
  return Match::None;
}

ComPtr<IUnknown> FindRegistered(REFCLSID clsid, DWORD context, Apartment* apartment = nullptr,
                                bool* singleUse = nullptr, bool take = true) {
  Registrations& registrations = TheRegistrations();
  std::lock_guard lock(registrations.mutex);
  for (auto it = registrations.entries.rbegin(); it != registrations.entries.rend(); ++it) {
    if (it->clsid != clsid) continue;
    const Match match = Serves(*it, context);
    if (match == Match::None) continue;
    const bool once = match == Match::Local && it->flags == REGCLS_SINGLEUSE;
    if (once && take) it->used = true;
    if (apartment) *apartment = it->apartment;
    if (singleUse) *singleUse = once;
    return it->object;
  }
  return nullptr;
}

bool IsLocal(const Registration& entry) { return (entry.context & CLSCTX_LOCAL_SERVER) != 0; }

// Withdraws the class sockets of revoked local registrations.
void Withdraw(const std::vector<Registration>& revoked) {
  for (const auto& entry : revoked)
    if (IsLocal(entry)) WithdrawLocalClass(entry.clsid);
}

HRESULT FromInprocServer(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  const auto path = ReadClassValue(ClassKey(clsid) + "\\InprocServer32");
  if (!path) return REGDB_E_CLASSNOTREG;
  LPFNGETCLASSOBJECT entry = nullptr;
  const HRESULT hr = InprocEntryPoint(*path, &entry);
  if (FAILED(hr)) return hr;
  return entry(clsid, riid, ppv);
}

HRESULT GetClassObject(REFCLSID clsid, DWORD context, REFIID riid, LPVOID* ppv) {
  if (CurrentApartment().kind == Apartment::Kind::None) return CO_E_NOTINITIALIZED;
  if (!(context & CLSCTX_ALL)) return E_INVALIDARG;
  bool singleUse = false;
  if (const ComPtr<IUnknown> registered = FindRegistered(clsid, context, nullptr, &singleUse)) {
    // A single-use class object served its one request: no other process is offered it now.
    if (singleUse) HideLocalClass(clsid);
    return registered->QueryInterface(riid, ppv);
  }
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (context & CLSCTX_INPROC) hr = FromInprocServer(clsid, riid, ppv);
  // A class without an in-process server may still have a local one.
  if (hr == REGDB_E_CLASSNOTREG && (context & CLSCTX_LOCAL_SERVER))
    hr = GetLocalClassObject(clsid, riid, ppv);
  return hr;
}

}  // namespace

ComPtr<IUnknown> TakeLocalClassObject(const CLSID& clsid, bool* singleUse) {
  return FindRegistered(clsid, CLSCTX_LOCAL_SERVER, nullptr, singleUse);
}

std::optional<Apartment> LocalClassObjectApartment(const CLSID& clsid) {
  Apartment apartment;
  if (!FindRegistered(clsid, CLSCTX_LOCAL_SERVER, &apartment, nullptr, false)) return std::nullopt;
  return apartment;
}

void RevokeApartmentClassObjects(const Apartment& apartment) noexcept {
  std::vector<Registration> revoked;
  {
    Registrations& registrations = TheRegistrations();
    std::lock_guard lock(registrations.mutex);
    auto& entries = registrations.entries;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->apartment == apartment) {
        revoked.push_back(std::move(*it));
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  try {
    Withdraw(revoked);
  } catch (...) {
    platform::NoteCaught(__func__);
    // out of memory: the sockets go when the process ends
  }
  // Released here, outside the lock: a Release may call back into the registry.
}

}  // namespace platform::automation

using namespace platform::automation;

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid,
                         LPVOID* ppv) noexcept {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  return Guard([&] { return GetClassObject(rclsid, dwClsContext, riid, ppv); });
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guard([&] {
    // A local server that ended between handing out its class object and creating the
    // instance created nothing: the class is asked for again, which starts a new server.
    HRESULT hr = E_UNEXPECTED;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      platform::ComPtr<IClassFactory> factory;
      hr = GetClassObject(rclsid, dwClsContext, IID_IClassFactory, factory.PutVoid());
      if (FAILED(hr)) return hr;
      if (!factory) return E_UNEXPECTED;
      hr = factory->CreateInstance(pUnkOuter, riid, ppv);
      if (SUCCEEDED(hr)) return hr;
      *ppv = nullptr;
      if (hr != RPC_E_DISCONNECTED && hr != CO_E_SERVER_STOPPING) return hr;
    }
    return hr;
  });
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) noexcept {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (flags & ~static_cast<DWORD>(REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) return E_INVALIDARG;
  if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER))) return E_INVALIDARG;
  const Apartment apartment = CurrentApartment();
  if (apartment.kind == Apartment::Kind::None) return CO_E_NOTINITIALIZED;
  return Guard([&] {
    const bool local = (dwClsContext & CLSCTX_LOCAL_SERVER) != 0;
    // The apartment's context (and window) exists before the first request can come.
    if (local) ApartmentContext::Current();
    Registrations& registrations = TheRegistrations();
    DWORD cookie = 0;
    {
      std::lock_guard lock(registrations.mutex);
      cookie = registrations.nextCookie++;
      registrations.entries.push_back(Registration{cookie, rclsid, platform::ComPtr<IUnknown>(pUnk),
                                                   dwClsContext, flags, apartment});
    }
    if (local) {
      const HRESULT hr = PublishLocalClass(rclsid);
      if (FAILED(hr)) {
        std::vector<Registration> undone;
        std::lock_guard lock(registrations.mutex);
        std::erase_if(registrations.entries, [&](Registration& entry) {
          if (entry.cookie != cookie) return false;
          undone.push_back(std::move(entry));
          return true;
        });
        return hr;
      }
    }
    *lpdwRegister = cookie;
    return S_OK;
  });
}

HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept {
  std::vector<Registration> revoked;  // released after the lock is gone
  return Guard([&] {
    {
      Registrations& registrations = TheRegistrations();
      std::lock_guard lock(registrations.mutex);
      auto& entries = registrations.entries;
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->cookie == dwRegister) {
          revoked.push_back(std::move(*it));
          entries.erase(it);
          break;
        }
      }
    }
    if (revoked.empty()) return CO_E_OBJNOTREG;
    Withdraw(revoked);
    return S_OK;
  });
}
