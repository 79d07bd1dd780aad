// Case folding shared by the registry and the profile functions.
#include "platform/os/internal/name_fold.h"

#include "platform/os/ascii_case.h"

namespace platform::internal {
namespace {

// Folds text[i] (and, for a Latin-1 letter, its second byte); returns the byte to compare.
inline unsigned char FoldAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return static_cast<unsigned char>(UpperAscii(static_cast<char>(c)));
  if (i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xC3 && c >= 0xA0 && c <= 0xBE &&
      c != 0xB7) {
    return static_cast<unsigned char>(c - 0x20);  // U+00E0..U+00FE -> U+00C0..U+00DE
  }
  return c;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (std::size_t i = 0; i < name.size(); ++i) folded[i] = static_cast<char>(FoldAt(name, i));
  return folded;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAt(a, i) != FoldAt(b, i)) return false;
  return true;
}

}  // namespace platform::internal
