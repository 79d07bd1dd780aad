// The SHA-512 compression on libcrypto's block code. Only the low-level SHA512_Update reaches
// that code without an EVP context per call and keeps the chaining value in our hands; it is
// deprecated in OpenSSL 3 but stays exported.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>

#include "core/hash/internal/sha_blocks.h"

namespace qem::hash {

void Sha512Blocks(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks) noexcept {
  static_assert(sizeof(SHA_LONG64) == sizeof(std::uint64_t));
  SHA512_CTX context;
  std::memcpy(context.h, state, sizeof context.h);
  context.Nl = 0;
  context.Nh = 0;
  context.num = 0;
  context.md_len = SHA512_DIGEST_LENGTH;
  // Nothing buffered and whole blocks: compressed straight from data, the buffer untouched.
  SHA512_Update(&context, data, blocks * SHA512_CBLOCK);
  std::memcpy(state, context.h, sizeof context.h);
}

}  // namespace qem::hash
