// Which interfaces calls between processes carry (the registry behind proxy_interfaces.h).
#pragma once

#include "platform/automation/proxy_interfaces.h"

namespace platform::automation {

// IUnknown, IDispatch, IClassFactory and the registered interfaces.
bool IsCarriedInterface(const IID& iid);
// IDispatch and the registered interfaces: the ones Invoke goes through.
bool IsDispatchInterface(const IID& iid);
// The typed proxy maker of a registered interface; null when it has none.
MakeTypedProxy TypedProxyMaker(const IID& iid);

}  // namespace platform::automation
