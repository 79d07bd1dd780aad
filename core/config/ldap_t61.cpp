// The German letters' T.61 forms for LDAP filters.
#include "core/config/ldap_t61.h"

#include <string_view>

namespace {

constexpr CqemLdapGermanLetter kLetters[] = {{"\xC3\x84",
                                              "\xC8"
                                              "A",
                                              "\\C3\\84"},
                                             {"\xC3\x96",
                                              "\xC8"
                                              "O",
                                              "\\C3\\96"},
                                             {"\xC3\x9C",
                                              "\xC8"
                                              "U",
                                              "\\C3\\9C"},
                                             {"\xC3\xA4",
                                              "\xC8"
                                              "a",
                                              "\\C3\\A4"},
                                             {"\xC3\xB6",
                                              "\xC8"
                                              "o",
                                              "\\C3\\B6"},
                                             {"\xC3\xBC",
                                              "\xC8"
                                              "u",
                                              "\\C3\\BC"},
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
