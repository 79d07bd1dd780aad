// UTF-16 to UTF-8 for the few wide file functions; strict: an unpaired surrogate fails.
#pragma once

#include <optional>
#include <string>

#include "platform/os/internal/utf16_convert.h"
#include "platform/os/types.h"

namespace platform::internal {

// The NUL-terminated UTF-16 text as UTF-8, or nothing when it is not valid UTF-16.
inline std::optional<std::string> Utf8FromUtf16(const WCHAR* text) {
  std::string out;
  if (!text) return out;
  if (!Utf16ToUtf8(std::u16string_view(text), out)) return std::nullopt;
  return out;
}

}  // namespace platform::internal
