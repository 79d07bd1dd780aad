// The data of a PKCS#1 v1.5 encryption block (00 02, at least eight non-zero bytes, 00, data).
#pragma once

#include <string>

namespace p11 {

// True with the data for a well-formed block. Every other block gives the same false, decided
// over the whole block without branching on its bytes, so the answer tells nothing about the
// plaintext (no padding oracle).
bool UnpadEncryptionBlock(const std::string& block, std::string& data);

}  // namespace p11
