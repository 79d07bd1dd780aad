// The display font check: SHA-256 of the Windows folder's cour.ttf against the accepted releases.
#include "viewer/app/font_check.h"

#include <array>
#include <cstring>
#include <string>

#include "core/base/byte_string.h"
#include "core/hash/sha_hash.h"
#include "platform/os/path.h"

namespace {

using FontDigest = std::array<BYTE, 32>;

// The releases the kernel accepts too (kernel/base/display_font_check.cpp): Liberation Mono
// Regular 2.1.5 (Debian 12, fonts-liberation2), staged as cour.ttf. A new release gets a row in
// both tables.
constexpr FontDigest kAcceptedFonts[] = {
    {0x6b, 0x38, 0x09, 0x45, 0x0c, 0xf6, 0x25, 0x3b, 0x36, 0xd1, 0x57,
     0x19, 0x8d, 0xc1, 0x50, 0x04, 0xa5, 0xfb, 0xad, 0xe9, 0xab, 0xad,
     0x55, 0x43, 0xc3, 0x77, 0xfe, 0xb7, 0xbb, 0x29, 0x13, 0x9c},
};

}  // namespace

bool VerifyFont() noexcept {
  char folder[1024] = {};
  const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return false;
  std::string path(folder, length);
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += "Fonts/cour.ttf";
  CqemString content;
  if (!CqemSucceeded(content.LoadFile(path.c_str())) || content.IsEmpty()) return false;
  CqemShaHash sha(CqemShaHash::kSha256);
  FontDigest digest{};
  if (!sha.Update(content.GetData(), content.GetLength()) || !sha.FinalToBuffer(digest.data()))
    return false;
  for (const FontDigest& accepted : kAcceptedFonts)
    if (std::memcmp(accepted.data(), digest.data(), digest.size()) == 0) return true;
  return false;
}
