// Posted calls: an Invoke request that carries no call id.
#include "platform/automation/posted_call.h"

#include <iterator>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/remote_proxy.h"

namespace platform {

HRESULT PostMember(IUnknown* object, REFIID via, DISPID id, std::initializer_list<VARIANT> args) noexcept {
  if (!object) return E_POINTER;
  return automation::Guard([&] {
    ComPtr<IUnknown> found;
    if (FAILED(object->QueryInterface(automation::kIidRemoteProxy, found.PutVoid())) || !found)
      return E_NOINTERFACE;
    // Checked, not assumed: an object that answers every interface id is no proxy of ours.
    auto* proxy = dynamic_cast<automation::Proxy*>(found.Get());
    if (!proxy) return E_NOINTERFACE;
    std::vector<VARIANT> reversed(std::rbegin(args), std::rend(args));  // rgvarg is last first
    const DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return proxy->PostVia(via, id, DISPATCH_METHOD, params);
  });
}

}  // namespace platform
