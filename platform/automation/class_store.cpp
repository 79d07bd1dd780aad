// HKEY_CLASSES_ROOT access for the class registry; no registry yet: nothing is registered.
#include "platform/automation/internal/class_store.h"

#include "platform/os/win_errors.h"

namespace platform::automation {

std::optional<std::string> ReadClassValue(std::string_view, std::string_view) { return std::nullopt; }

HRESULT WriteClassValue(std::string_view, std::string_view, std::string_view) { return E_NOTIMPL; }

HRESULT DeleteClassKey(std::string_view) { return E_NOTIMPL; }

}  // namespace platform::automation
