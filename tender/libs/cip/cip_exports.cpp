// The exports of pelmocip2. None lets an exception out.
#include "tender/libs/cip/cipher.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/export.h"

PELMO_EXPORT CipherHandle pelmoCreateCipher(PelmoOid_C algorithm, int direction) {
  try {
    return pelmo::createCipher(algorithm, direction);
  } catch (...) {  // an identifier of more than 19 components
    pelmo::NoteCaught(__func__);
    return {nullptr, nullptr};
  }
}

// The caller's bytes (a screen capture) are mixed into the pool; keys still come from the
// kernel's generator.
PELMO_EXPORT void cipherFuncInitRandom(const void* data, int length) {
  if (length > 0) pelmo::CipherRandom::addEntropy(data, static_cast<std::size_t>(length));
}
