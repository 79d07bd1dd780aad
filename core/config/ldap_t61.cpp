// The German letters' T.61 forms for LDAP filters.
#include "core/config/ldap_t61.h"

#include <string_view>

namespace {

// T.61 puts the diaeresis (0xC8) before the base letter.
constexpr CqemLdapGermanLetter kLetters[] = {
    {"\xC3\x84", "\xC8\x41", "\\C3\\84"}, {"\xC3\x96", "\xC8\x4F", "\\C3\\96"},
    {"\xC3\x9C", "\xC8\x55", "\\C3\\9C"}, {"\xC3\xA4", "\xC8\x61", "\\C3\\A4"},
    {"\xC3\xB6", "\xC8\x6F", "\\C3\\B6"}, {"\xC3\xBC", "\xC8\x75", "\\C3\\BC"},
    {"\xC3\x9F", "\xFB", "\\C3\\9F"}};

}  // namespace

std::span<const CqemLdapGermanLetter> CqemLdapGermanLetters() noexcept { return kLetters; }

std::string CqemLdapToT61(std::string text) {
  for (const CqemLdapGermanLetter& letter : kLetters) {
    const std::string_view from = letter.utf8, to = letter.t61;
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
      text.replace(pos, from.size(), to);
  }
  return text;
}
