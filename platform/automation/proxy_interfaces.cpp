// The registry of interfaces that proxies carry, by interface id.
#include "platform/automation/proxy_interfaces.h"

#include <mutex>
#include <vector>

#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/proxy_registry.h"
#include "platform/automation/internal/same_guid.h"

namespace platform::automation {
namespace {

// Keeps a process-wide list that maps an interface id to the function building its typed proxy,
// which may be null. Registration adds or replaces entries and the queries search the same list
// under one mutex, so ids can be registered while other threads ask. IUnknown, IDispatch and
// IClassFactory are refused at registration, so they never have an entry and the queries test for
// them separately where they count.
struct Entry {
  IID iid;
  MakeTypedProxy makeProxy;
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> entries;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: proxies may outlive exit
  return *registry;
}

bool Find(const IID& iid, MakeTypedProxy* maker) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (const Entry& entry : registry.entries) {
    if (entry.iid == iid) {
      if (maker) *maker = entry.makeProxy;
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsCarriedInterface(const IID& iid) {
  return iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IClassFactory ||
         Find(iid, nullptr);
}

// IUnknown and IClassFactory are carried but answer false here, as neither has Invoke.
bool IsDispatchInterface(const IID& iid) {
  return SameGuid(iid, IID_IDispatch) || Find(iid, nullptr);
}

// Null does not prove that the id is unregistered: one registered without a typed proxy gives null
// too.
MakeTypedProxy TypedProxyMaker(const IID& iid) {
  MakeTypedProxy maker = nullptr;
  Find(iid, &maker);
  return maker;
}

}  // namespace platform::automation

namespace platform {

HRESULT RegisterProxyInterface(REFIID iid, MakeTypedProxy makeProxy) noexcept {
  if (iid == IID_NULL || iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IClassFactory)
    return E_INVALIDARG;
  return automation::Guard([&] {
    auto& registry = automation::TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto& entry : registry.entries) {
      if (entry.iid == iid) {
        // Replacing in place keeps one entry per id, so the first match in Find is the only one.
        entry.makeProxy = makeProxy;
        return S_OK;
      }
    }
    registry.entries.push_back({iid, makeProxy});
    return S_OK;
  });
}

}  // namespace platform
