/*
 * Folds the block's format checks into one flag during a single scan, then copies out the bytes
 * behind the separator.
 */
#include "p11/pkcs1_block.h"

namespace p11 {

namespace {
constexpr size_t kMinPadding = 8;
}  // namespace

bool UnpadEncryptionBlock(const std::string& block, std::string& data) {
  const auto* b = reinterpret_cast<const unsigned char*>(block.data());
  const size_t n = block.size();
  if (n < 3 + kMinPadding) return false;
  unsigned good = static_cast<unsigned>(b[0] == 0) & static_cast<unsigned>(b[1] == 2);
  size_t separator = 0;
  unsigned seen = 0;
  for (size_t i = 2; i < n; ++i) {
    const unsigned isZero = static_cast<unsigned>(b[i] == 0);
    // Later zeros belong to the data and must not move the separator.
    const unsigned first = isZero & (seen ^ 1u);
    // The first zero's position, kept without a branch on the byte.
    separator |= (static_cast<size_t>(0) - static_cast<size_t>(first)) & i;
    seen |= isZero;
  }
  good &= seen;
  // A first zero at index 10 passes; at 9 it leaves seven padding bytes and fails.
  good &= static_cast<unsigned>(separator >= 2 + kMinPadding);
  if (!good) return false;
  // A separator in the last byte gives empty data, still true.
  data.assign(block, separator + 1, std::string::npos);
  return true;
}

}  // namespace p11
