// Toolbar layouts in the registry profile.
#include "viewer/ui/bar_state.h"

#include <limits>
#include <string>

#include "platform/os/registry.h"

namespace {

const std::string kProfileKey = "Software\\Quillbox\\Varentek Quillbox Viewer\\";

struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle) static_cast<void>(RegCloseKey(handle));
  }
};

}  // namespace

namespace qem::viewer {

const char* BarStateKey(bool extension, bool exitCodeMode) noexcept {
  if (extension) return kBarStateTools;
  return exitCodeMode ? kBarStateX : kDefaultBarState;
}

QByteArray LoadBarState(const char* key) {
  DWORD bars = 0;
  DWORD size = sizeof bars;
  const std::string summary = kProfileKey + key + "-Summary";
  // A count, not a status: none, or more than a signed count holds, is no saved state.
  if (RegGetValueA(HKEY_CURRENT_USER, summary.c_str(), "Bars", RRF_RT_REG_DWORD, nullptr, &bars,
                   &size) != ERROR_SUCCESS ||
      bars == 0 || bars > static_cast<DWORD>(std::numeric_limits<LONG>::max()))
    return {};
  const std::string stateKey = kProfileKey + key;
  size = 0;
  if (RegGetValueA(HKEY_CURRENT_USER, stateKey.c_str(), "State", RRF_RT_REG_BINARY, nullptr,
                   nullptr, &size) != ERROR_SUCCESS ||
      size == 0)
    return {};
  QByteArray state(static_cast<qsizetype>(size), '\0');
  if (RegGetValueA(HKEY_CURRENT_USER, stateKey.c_str(), "State", RRF_RT_REG_BINARY, nullptr,
                   state.data(), &size) != ERROR_SUCCESS)
    return {};
  state.resize(static_cast<qsizetype>(size));
  return state;
}

bool SaveBarState(const char* key, const QByteArray& state, int bars) {
  Key stateKey, summaryKey;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (kProfileKey + key).c_str(), 0, nullptr, 0, KEY_WRITE,
                      nullptr, &stateKey.handle, nullptr) != ERROR_SUCCESS)
    return false;
  if (RegSetValueExA(stateKey.handle, "State", 0, REG_BINARY,
                     reinterpret_cast<const BYTE*>(state.constData()),
                     static_cast<DWORD>(state.size())) != ERROR_SUCCESS)
    return false;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (kProfileKey + key + "-Summary").c_str(), 0, nullptr, 0,
                      KEY_WRITE, nullptr, &summaryKey.handle, nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD count = static_cast<DWORD>(bars);
  return RegSetValueExA(summaryKey.handle, "Bars", 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&count), sizeof count) == ERROR_SUCCESS;
}

}  // namespace qem::viewer
