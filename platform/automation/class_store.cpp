// HKEY_CLASSES_ROOT access for the class registry, through the platform registry.
#include "platform/automation/internal/class_store.h"

#include <memory>
#include <type_traits>

#include "platform/os/registry.h"

namespace platform::automation {
namespace {

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

HRESULT FromWin32(LONG code) { return code == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(code); }

}  // namespace

std::optional<std::string> ReadClassValue(std::string_view key, std::string_view valueName) {
  const std::string keyName(key);
  const std::string name(valueName);
  // REG_EXPAND_SZ (as InprocServer32 paths may be) comes back expanded.
  constexpr DWORD kText = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ;
  std::string data(128, '\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    const LONG rc =
        RegGetValueA(HKEY_CLASSES_ROOT, keyName.c_str(), name.empty() ? nullptr : name.c_str(),
                     kText, nullptr, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size);
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    while (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
  }
}

HRESULT WriteClassValue(std::string_view key, std::string_view valueName, std::string_view value) {
  const std::string keyName(key);
  const std::string name(valueName);
  const std::string text(value);
  HKEY raw = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &raw, nullptr);
  if (rc != ERROR_SUCCESS) return FromWin32(rc);
  const Key opened(raw);
  rc = RegSetValueExA(raw, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                      reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
  return FromWin32(rc);
}

HRESULT DeleteClassKey(std::string_view key) {
  if (key.empty()) return E_INVALIDARG;  // would empty all of HKEY_CLASSES_ROOT
  const std::string keyName(key);
  const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, keyName.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(rc);
}

}  // namespace platform::automation
