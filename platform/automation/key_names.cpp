// Registry key names of the class registry.
#include "platform/automation/internal/key_names.h"

#include "platform/automation/guid.h"
#include "platform/os/text.h"

namespace platform::automation {

// Builds registry key names from GUIDs and checks ProgIDs, refusing a backslash because it
// separates keys in a path.
std::string GuidText(const GUID& guid) {
  // The braced text takes 38 characters and a NUL, so 40 is enough.
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  return Utf16ToUtf8(text);
}

std::string ClassKey(const CLSID& clsid) { return "CLSID\\" + GuidText(clsid); }

bool IsValidProgId(std::string_view progId) {
  return !progId.empty() && progId.size() <= 255 && progId.find('\\') == std::string_view::npos;
}

}  // namespace platform::automation
