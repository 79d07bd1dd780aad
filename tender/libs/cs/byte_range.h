// Ranges into one shared, reference-counted copy of a certificate's bytes.
#pragma once

#include <vector>

#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo {

struct SharedBytes final : RefCounted {
  std::vector<unsigned char> bytes;
};

// Stores offsets, with end exclusive: start 4 and end 10 cover six bytes. Holding block keeps the
// bytes alive, so pointers from data(), buffer() or encoded() last only while some reference to
// the block remains.
struct ByteRange {
  RefPtr<SharedBytes> block;
  int asnType = 0;
  uint32_t start = 0;
  uint32_t end = 0;

  bool empty() const { return !block || end <= start; }
  // start is not tested against the block's length; whoever sets it must keep it inside.
  const unsigned char* data() const { return block ? block->bytes.data() + start : nullptr; }
  uint32_t size() const { return empty() ? 0 : end - start; }
  void unset() { *this = ByteRange{}; }
  PelmoBuffer_C buffer() const { return empty() ? PelmoBuffer_C{nullptr, 0} : PelmoBuffer_C{data(), size()}; }
  EncodedString encoded() const {
    return empty() ? EncodedString{nullptr, 0, 0} : EncodedString{data(), static_cast<int>(size()), asnType};
  }
};

}  // namespace pelmo
