// Module tokens: a handle-table record that points at a binder its owner keeps alive.
#include "core/config/module_token.h"

#include <memory>

#include "platform/os/handles.h"
#include "core/base/guard.h"

// Named (not file-local) so that the kernel's tokens are found by the modules' copy of this
// code: the record type is the same in every library that carries the core.
namespace qem::internal {

class ModuleTokenRecord final : public platform::HandleObject {
 public:
  explicit ModuleTokenRecord(CqemModule& module) noexcept : m_module(module) {}
  CqemModule& m_module;
};

}  // namespace qem::internal

CqemModuleToken::CqemModuleToken(CqemModule& module)
    // From a unique_ptr rather than make_shared: make_shared's type tag is a unique symbol,
    // which would keep a library that carries this code from ever being unloaded.
    : m_dwToken(platform::HandleInsert(std::shared_ptr<qem::internal::ModuleTokenRecord>(
          std::make_unique<qem::internal::ModuleTokenRecord>(module)))) {}

CqemModuleToken::~CqemModuleToken() { platform::HandleErase(m_dwToken); }

CqemModule* CqemFindModule(DWORD token) noexcept {
  try {
    const auto record = platform::HandleGet<qem::internal::ModuleTokenRecord>(token);
    return record ? &record->m_module : nullptr;
  } catch (...) {
    return qem::Caught(__func__, nullptr);
  }
}
