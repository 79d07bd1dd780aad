// printf into a CqemString: measured first, then written into exactly that much room.
#include "core/base/internal/format.h"

#include <cstdarg>
#include <cstdio>

namespace qem {

DWORD Format(CqemString& out, const char* format, ...) noexcept {
  if (!format) return QEM_E_INVALID_PARAMETER;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return QEM_E_INVALID_PARAMETER;
  }
  CqemString text;
  const DWORD rc = text.Allocate(static_cast<DWORD>(length));
  if (CqemSucceeded(rc))
    std::vsnprintf(reinterpret_cast<char*>(text.GetData()), static_cast<std::size_t>(length) + 1,
                   format, again);
  va_end(again);
  if (CqemSucceeded(rc)) out.MoveFrom(text);
  return rc;
}

}  // namespace qem
