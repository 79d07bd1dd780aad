// ASCII case folding for names and BSTR views.
#include "platform/automation/internal/text_helpers.h"

#include "platform/automation/bstr.h"

namespace platform::automation {
namespace {

char16_t LowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::u16string AsciiLower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = LowerAscii(c);
  return out;
}

std::u16string_view BstrView(OLECHAR* bstr) {
  if (!bstr) return {};
  return {bstr, SysStringLen(bstr)};
}

}  // namespace platform::automation
