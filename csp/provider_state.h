// The provider's process-wide state: the one provider lock every CP entry point holds for its
// whole run, the list of live contexts in the order of creation, and the library's own handle.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "csp/csp_context.h"
#include "platform/os/types.h"

namespace csp {

struct CqemCspState {
  std::recursive_mutex lock;
  std::vector<std::shared_ptr<CqemCspContext>> contexts;
};

CqemCspState& State();

// The library's module handle, which the job server's caller check asks for GetData.
HMODULE ModuleHandle() noexcept;
// The folder of the library with a trailing '/'.
std::string ModuleFolder();

// A live context of this provider; null for a handle that is not one.
std::shared_ptr<CqemCspContext> FindContext(ULONG_PTR handle);

}  // namespace csp
