// The cipher factory (CBC-mode block ciphers by object identifier) and the random generator that
// supplies content keys and initialisation vectors.
#pragma once

#include <cstddef>

#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// direction 0 encrypts, 1 decrypts. Unknown identifier: {null, null}; a direction other than 0
// and 1, or RC2 for encryption (a 40-bit cipher protects nothing), gives {null, table}. Throws
// ASNException for an identifier of more than 19 components.
CipherHandle createCipher(PelmoOid_C algorithm, int direction);
CipherHandle createCipher(const OIDVector& algorithm, int direction);

namespace CipherRandom {
// Fills the buffer from the kernel's generator (getrandom), mixed with what addEntropy was
// given; 0 on success, -1 when the kernel gave nothing (the buffer is then left as it was).
int fill(void* buffer, std::size_t length);
// Mixes caller bytes into the pool; they can only add to the kernel's randomness, never
// replace it.
void addEntropy(const void* data, std::size_t length);
}  // namespace CipherRandom

// Overwrites the bytes so a key does not linger in freed memory.
void wipe(void* data, std::size_t length);

}  // namespace pelmo
