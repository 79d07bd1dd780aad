// Version text and ordering key.
#include "tender/signer/lib/util/version_number.h"

#include <cstdlib>
#include <string>

namespace tenmark {

// Turns dotted text into four numbers and packs them into one 32-bit key for ordering. Parsing
// works on a shrinking view and fills the fields from the left; equality looks at the fields,
// while the comparisons in the header go through key().
VersionNumber::VersionNumber(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::int32_t* fields[] = {&major, &minor, &release, &build};
  int n = 0;
  while (!text.empty() && n < 4) {
    const std::size_t dot = text.find('.');
    const std::string part(text.substr(0, dot));
    // The last part has no dot: npos + 1 would wrap to 0 and read the same text again, so the view
    // is emptied instead.
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (part.empty()) continue;
    *fields[n++] = static_cast<std::int32_t>(std::strtol(part.c_str(), nullptr, 10));
  }
}

bool VersionNumber::operator==(const VersionNumber& o) const {
  return major == o.major && minor == o.minor && release == o.release && build == o.build;
}

std::int32_t VersionNumber::key() const {
  // Unsigned arithmetic wraps as the 32-bit key of the original does, without signed overflow.
  const std::uint32_t k =
      ((static_cast<std::uint32_t>(major) * 32u + static_cast<std::uint32_t>(minor)) * 32u +
       static_cast<std::uint32_t>(release)) *
          65536u +
      static_cast<std::uint32_t>(build);
  // With each field inside its width, a major of up to 31 keeps the key non-negative;
  // 31.31.31.65535 gives the largest signed value.
  return static_cast<std::int32_t>(k);
}

}  // namespace tenmark
