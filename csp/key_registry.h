// The provider's key objects by handle.
#pragma once

#include <memory>

#include "csp/csp_key.h"

namespace csp {

// A live key object of this provider; null for a handle that is not one.
std::shared_ptr<CqemCspKey> FindKey(ULONG_PTR handle);

}  // namespace csp
