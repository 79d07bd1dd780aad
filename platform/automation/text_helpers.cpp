// BSTR views.
#include "platform/automation/internal/text_helpers.h"

#include "platform/automation/bstr.h"

namespace platform::automation {

// Borrows the BSTR's characters without copying; null reads as empty, and embedded nulls count.
std::u16string_view BstrView(OLECHAR* bstr) {
  if (!bstr) return {};
  return {bstr, SysStringLen(bstr)};
}

}  // namespace platform::automation
