// The typed proxies of IqemJob and IqemSEMx, registered in every process that passes them.
//
// The job server's clients hand their job objects to the kernel host, and the kernel in the
// host calls back into them; both sides register both interfaces before the first call.
#pragma once

#include "platform/os/types.h"

namespace platform::jobs {

// Registers IqemJob and IqemSEMx as proxy interfaces with their typed proxies (once per
// process; later calls answer the first result). S_OK or RegisterProxyInterface's failure.
HRESULT RegisterJobInterfaces() noexcept;

}  // namespace platform::jobs
