// Byte helpers for the DER tests: hex literals, repeats and string views of them.
#pragma once

#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "testing/bytes.h"

namespace qem::der::test {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::Tlv;
using qem::testing::ToStd;

inline std::string Repeat(char byte, size_t n) { return std::string(n, byte); }

}  // namespace qem::der::test
