// Key objects of the provider.
#include "csp/csp_key.h"

#include <algorithm>

namespace csp {

// A session key does not outlive its object in freed memory.
CqemCspKey::~CqemCspKey() { std::fill(keyValue.begin(), keyValue.end(), '\0'); }

}  // namespace csp
