// The platform's descriptor owner, under this library's namespace.
#pragma once

#include "platform/os/unique_fd.h"

namespace platform::automation {

using UniqueFd = platform::UniqueFd;

}  // namespace platform::automation
