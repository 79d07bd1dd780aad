// ExpandEnvironmentStringsA: %NAME% expansion from the process environment.
#include "platform/os/internal/expand_environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/os/fault.h"
#include "platform/os/internal/name_fold.h"
#include "platform/os/last_error.h"
#include "platform/os/registry.h"

// Replaces %NAME% references in a string with values from the process environment.
// ExpandEnvironmentStringsA checks its pointers, has ExpandEnvironment build the whole result in
// memory, and copies it out only when it fits. Names go through LookUp, which tries the exact
// spelling first.
extern char** environ;

namespace platform::internal {
namespace {

// Windows names variables without regard to case; Linux does not, so an exact match wins.
const char* LookUp(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return value;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals &&
        NamesEqual(std::string_view(*entry, static_cast<std::size_t>(equals - *entry)), name))
      return equals + 1;
  }
  return nullptr;
}

}  // namespace

std::string ExpandEnvironment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find('%', pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    const auto close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      // With no closing '%', pos goes back to the opening one, so the append after the loop copies
      // the rest literally.
      pos = open;
      break;
    }
    const std::string name(text.substr(open + 1, close - open - 1));
    const char* value = name.empty() ? nullptr : LookUp(name);
    if (value) {
      out += value;
      pos = close + 1;
    } else {
      // Unknown: keep "%NAME" and let the closing '%' open the next reference.
      out.append(text, open, close - open);
      // With only B=x set, "%A%B%" first yields "%A", then reads "%B%" from the shared '%', giving
      // "%Ax".
      pos = close;
    }
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

}  // namespace platform::internal

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) noexcept {
  try {
    if (!lpSrc || (!lpDst && nSize)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const std::string expanded = platform::internal::ExpandEnvironment(lpSrc);
    const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
    // needed counts the terminating null. A buffer that is too small stays untouched, so a null
    // lpDst with nSize 0 just asks for the size.
    if (needed <= nSize) std::memcpy(lpDst, expanded.c_str(), needed);
    SetLastError(ERROR_SUCCESS);
    return needed;
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return 0;
  }
}
