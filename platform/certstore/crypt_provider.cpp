// The soft provider behind the CryptoAPI calls, on OpenSSL's digests, big numbers and the RSA
// keys of the process's key containers.
#include "platform/certstore/crypt_provider.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/certstore/internal/key_containers.h"
#include "platform/certstore/internal/provider_host.h"
#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"

namespace {

using Bytes = std::vector<BYTE>;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const noexcept { BN_free(bn); }
};
struct BnCtxFree {
  void operator()(BN_CTX* ctx) const noexcept { BN_CTX_free(ctx); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

using platform::certstore::KeyContainer;
namespace host = platform::certstore;

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};

// A verify-only context, or one holding its key container alive.
class ProviderContext final : public platform::HandleObject {
 public:
  // Set only when CryptAcquireContextA was given a named container. It stays null in a verify-only
  // context, and CryptGetUserKey and CryptSignHashA answer NTE_NO_KEY on that.
  std::shared_ptr<const KeyContainer> container;
};

// A hash moves one way, from open (ctx takes data) to finished (value holds the result). Finish
// makes the move by finalising ctx, CryptSetHashParam by storing a value from the caller, and
// nothing reopens it.
class HashObject final : public platform::HandleObject {
 public:
  // CryptCreateHash stores only an algorithm that Digest knows, so later calls use
  // Digest(algorithm) without a null check.
  ALG_ID algorithm = 0;
  // An owning reference, so a hash can still be signed after its context handle has been released.
  std::shared_ptr<ProviderContext> context;  // whose key may sign it
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx;
  Bytes value;            // the finished value
  bool finished = false;  // after HP_HASHVAL is read or set, no more data
};

// Comes from CryptImportKey (public numbers only) or CryptGetUserKey (public numbers plus the
// container). Verification needs only the numbers, decryption needs the container.
class KeyObject final : public platform::HandleObject {
 public:
  // Holds no leading zero byte, so its size is the RSA length k that signatures and cryptograms
  // must match exactly.
  Bytes modulus;   // big-endian
  Bytes exponent;  // big-endian
  std::shared_ptr<const KeyContainer> container;  // a private key, or null
};

// RFC 8017 9.2 note 1: the DigestInfo in front of the hash value.
constexpr BYTE kMd5Info[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                             0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr BYTE kSha1Info[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                              0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
constexpr BYTE kSha256Info[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr BYTE kSha384Info[] = {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr BYTE kSha512Info[] = {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

// Also the gate for supported algorithms: CryptCreateHash refuses whatever gives null here. A new
// algorithm needs a matching case in DigestInfo, or it would be signed and verified without a
// prefix.
const EVP_MD* Digest(ALG_ID algorithm) {
  switch (algorithm) {
    case CALG_MD5:
      return EVP_md5();
    case CALG_SHA1:
      return EVP_sha1();
    case CALG_SHA_256:
      return EVP_sha256();
    case CALG_SHA_384:
      return EVP_sha384();
    case CALG_SHA_512:
      return EVP_sha512();
    case CALG_SSL3_SHAMD5:
      return EVP_md5_sha1();
    default:
      return nullptr;
  }
}

// The DigestInfo prefix of the algorithm; none for the SSL3 pair, which is signed bare.
std::basic_string_view<BYTE> DigestInfo(ALG_ID algorithm) {
  // The views point at the constexpr arrays above, which have static storage, so a caller may hold
  // one without copying it.
  switch (algorithm) {
    case CALG_MD5:
      return {kMd5Info, sizeof kMd5Info};
    case CALG_SHA1:
      return {kSha1Info, sizeof kSha1Info};
    case CALG_SHA_256:
      return {kSha256Info, sizeof kSha256Info};
    case CALG_SHA_384:
      return {kSha384Info, sizeof kSha384Info};
    case CALG_SHA_512:
      return {kSha512Info, sizeof kSha512Info};
    default:
      return {};
  }
}

// A container's key serves as the RSA exchange key of CryptoAPI's legacy provider.
bool IsRsaKey(const KeyContainer& container) {
  return EVP_PKEY_get_base_id(container.Key()) == EVP_PKEY_RSA;
}

BOOL Fail(DWORD code) noexcept {
  SetLastError(code);
  return FALSE;
}

// The provider functions' guard: CryptoAPI's provider codes, NTE_NO_MEMORY and NTE_FAIL.
template <class F>
BOOL Guarded(F&& body, platform::CallSite where = platform::CallSite::current()) noexcept {
  // The exported functions are noexcept, so an exception leaving one would end the process. Work
  // that can allocate runs inside this guard, while plain argument checks return before it.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(platform::Caught(where.function_name(), NTE_NO_MEMORY));
  } catch (...) {
    return Fail(platform::Caught(where.function_name(), NTE_FAIL));
  }
}

template <class T>
std::shared_ptr<T> Find(ULONG_PTR handle) {
  // Handles in the table are 32 bits wide, but the API type can be wider. Without the range check
  // the cast would turn 0x100000005 into 5 and find some other object.
  if (handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
  return platform::HandleGet<T>(static_cast<DWORD>(handle));
}

// Closes the hash on first use and does nothing after that, so reading, signing and verifying can
// follow one another on the same hash. A value stored by CryptSetHashParam is kept, because
// finished is already set.
bool Finish(HashObject& hash) {
  if (hash.finished) return true;
  // The buffer must have its full size before the final call, which writes straight into it: 32
  // bytes for SHA-256, 36 for the MD5 and SHA-1 pair.
  hash.value.resize(static_cast<std::size_t>(EVP_MD_get_size(Digest(hash.algorithm))));
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(hash.ctx.get(), hash.value.data(), &n) != 1) return false;
  // Set only after the final call has succeeded, so a failed one never passes for a finished
  // value.
  hash.finished = true;
  return true;
}

// CryptoAPI's two-call pattern: a null buffer asks for the size and succeeds, and a short one
// fails but still reports the size. With 32 bytes to give and room for 20, the caller gets
// ERROR_MORE_DATA, a length of 32 and no data. pdwDataLen must not be null.
BOOL GiveBytes(const BYTE* bytes, DWORD size, BYTE* pbData, DWORD* pdwDataLen) {
  if (!pbData) {
    *pdwDataLen = size;
    return TRUE;
  }
  if (*pdwDataLen < size) {
    *pdwDataLen = size;
    return Fail(ERROR_MORE_DATA);
  }
  std::memcpy(pbData, bytes, size);
  *pdwDataLen = size;
  return TRUE;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR pszContainer, LPCSTR pszProvider,
                          DWORD dwProvType, DWORD dwFlags) noexcept {
  if (!phProv) return Fail(ERROR_INVALID_PARAMETER);
  *phProv = 0;
  // Any name the soft provider does not claim goes to the host layer with its arguments untouched.
  // The provider type and flag rules below bind only the soft provider.
  if (!host::IsSoftProviderName(pszProvider))
    return host::HostAcquireContext(phProv, pszContainer, pszProvider, dwProvType, dwFlags);
  if (dwProvType != PROV_RSA_FULL) return Fail(NTE_PROV_TYPE_NOT_DEF);
  // An empty container name counts as no name, just like a null one.
  const bool named = pszContainer && *pszContainer;
  // The flags must be exactly CRYPT_VERIFYCONTEXT without a name, or zero with one. Further bits
  // combined with CRYPT_VERIFYCONTEXT end in NTE_BAD_FLAGS.
  if (dwFlags == CRYPT_VERIFYCONTEXT) {
    if (named) return Fail(NTE_BAD_KEYSET);
  } else if (dwFlags != 0) {
    return Fail(NTE_BAD_FLAGS);
  } else if (!named) {
    return Fail(NTE_BAD_KEYSET);  // no default container: keys live only in named ones
  }
  return Guarded([&] {
    auto context = std::make_shared<ProviderContext>();
    if (named) {
      context->container = platform::certstore::FindKeyContainer(pszContainer);
      if (!context->container) return Fail(NTE_BAD_KEYSET);
    }
    *phProv = platform::HandleInsert(context);
    return TRUE;
  });
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) noexcept {
  // Hosted handles are sorted out before Find looks in the soft provider's table. Functions that
  // serve both kinds of handle start with the same test, ahead of their own argument checks.
  if (host::IsHostedContext(hProv)) return host::HostReleaseContext(hProv, dwFlags);
  if (!Find<ProviderContext>(hProv)) return Fail(NTE_BAD_UID);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  // The cast loses nothing here, since Find has already refused handles above 32 bits. Hashes made
  // from this context keep their own reference to it.
  platform::HandleErase(static_cast<DWORD>(hProv));
  return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                     HCRYPTHASH* phHash) noexcept {
  if (host::IsHostedContext(hProv)) return host::HostCreateHash(hProv, Algid, hKey, dwFlags, phHash);
  if (!phHash) return Fail(ERROR_INVALID_PARAMETER);
  *phHash = 0;
  const auto context = Find<ProviderContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  if (!Digest(Algid)) return Fail(NTE_BAD_ALGID);
  // Only unkeyed digests are offered, so a key handle is an error and is not ignored.
  if (hKey != 0) return Fail(NTE_BAD_KEY);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  return Guarded([&] {
    auto hash = std::make_shared<HashObject>();
    hash->algorithm = Algid;
    // Keeps the context, and through it the container, for CryptSignHashA, which receives no
    // provider handle of its own.
    hash->context = context;
    hash->ctx.reset(EVP_MD_CTX_new());
    if (!hash->ctx || EVP_DigestInit_ex(hash->ctx.get(), Digest(Algid), nullptr) != 1)
      return Fail(NTE_FAIL);
    *phHash = platform::HandleInsert(hash);
    return TRUE;
  });
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) noexcept {
  if (host::IsHostedHash(hHash)) return host::HostHashData(hHash, pbData, dwDataLen, dwFlags);
  const auto hash = Find<HashObject>(hHash);
  if (!hash) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  // A null pointer is accepted with a zero length. The call then succeeds and leaves the digest as
  // it was.
  if (!pbData && dwDataLen) return Fail(ERROR_INVALID_PARAMETER);
  // The digest context cannot take more data once finalised, and data added after a value was set
  // would have no effect on that value.
  if (hash->finished) return Fail(NTE_BAD_HASH_STATE);
  if (dwDataLen && EVP_DigestUpdate(hash->ctx.get(), pbData, dwDataLen) != 1) return Fail(NTE_FAIL);
  return TRUE;
}

BOOL CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData,
                       DWORD dwFlags) noexcept {
  if (host::IsHostedHash(hHash)) return host::HostSetHashParam(hHash, dwParam, pbData, dwFlags);
  const auto hash = Find<HashObject>(hHash);
  if (!hash) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (dwParam != HP_HASHVAL) return Fail(NTE_BAD_TYPE);
  if (!pbData) return Fail(ERROR_INVALID_PARAMETER);
  return Guarded([&] {
    // The call carries no length, so the caller must supply as many bytes as the hash's algorithm
    // produces, for example 20 for SHA-1.
    const auto size = static_cast<std::size_t>(EVP_MD_get_size(Digest(hash->algorithm)));
    // Replaces whatever value was there, and data hashed so far no longer counts. The copy comes
    // before the flag, so a failed allocation does not mark the hash finished.
    hash->value.assign(pbData, pbData + size);
    hash->finished = true;
    return TRUE;
  });
}

BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                       DWORD dwFlags) noexcept {
  if (host::IsHostedHash(hHash))
    return host::HostGetHashParam(hHash, dwParam, pbData, pdwDataLen, dwFlags);
  const auto hash = Find<HashObject>(hHash);
  if (!hash) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
  return Guarded([&] {
    // Taken from the algorithm and not from value, which is still empty while the hash is open.
    const DWORD size = static_cast<DWORD>(EVP_MD_get_size(Digest(hash->algorithm)));
    DWORD number = 0;
    switch (dwParam) {
      case HP_ALGID:
        number = hash->algorithm;
        break;
      case HP_HASHSIZE:
        number = size;
        break;
      case HP_HASHVAL:
        // A size query returns before Finish, so the caller can ask for the length and go on
        // hashing. Passing a buffer closes the hash, even if GiveBytes then finds it too short.
        if (!pbData) {
          *pdwDataLen = size;
          return TRUE;
        }
        if (!Finish(*hash)) return Fail(NTE_FAIL);
        return GiveBytes(hash->value.data(), size, pbData, pdwDataLen);
      default:
        return Fail(NTE_BAD_TYPE);
    }
    // HP_ALGID and HP_HASHSIZE share this exit, which gives the number as the raw bytes of a DWORD
    // under the same buffer rules as a hash value.
    return GiveBytes(reinterpret_cast<const BYTE*>(&number), sizeof number, pbData, pdwDataLen);
  });
}

BOOL CryptDestroyHash(HCRYPTHASH hHash) noexcept {
  if (host::IsHostedHash(hHash)) return host::HostDestroyHash(hHash);
  if (!Find<HashObject>(hHash)) return Fail(NTE_BAD_HASH);
  platform::HandleErase(static_cast<DWORD>(hHash));
  return TRUE;
}

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                    DWORD dwFlags, HCRYPTKEY* phKey) noexcept {
  if (host::IsHostedContext(hProv))
    return host::HostImportKey(hProv, pbData, dwDataLen, hPubKey, dwFlags, phKey);
  if (!phKey || !pbData) return Fail(ERROR_INVALID_PARAMETER);
  *phKey = 0;
  if (!Find<ProviderContext>(hProv)) return Fail(NTE_BAD_UID);
  if (hPubKey != 0) return Fail(NTE_BAD_KEY);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  // Covers the two fixed structures only, so that they can be read. The modulus length is known
  // after that and is checked further down.
  if (dwDataLen < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY)) return Fail(NTE_BAD_DATA);
  BLOBHEADER header;
  RSAPUBKEY rsa;
  // Copied out and not cast in place, since the caller's bytes need not be aligned for these
  // structures.
  std::memcpy(&header, pbData, sizeof header);
  std::memcpy(&rsa, pbData + sizeof header, sizeof rsa);
  if (header.bType != PUBLICKEYBLOB) return Fail(NTE_BAD_TYPE);
  if (header.bVersion != CUR_BLOB_VERSION) return Fail(NTE_BAD_DATA);
  // Both RSA algorithm ids are accepted and lead to the same kind of key; the id is not kept.
  if (header.aiKeyAlg != CALG_RSA_SIGN && header.aiKeyAlg != CALG_RSA_KEYX)
    return Fail(NTE_BAD_ALGID);
  const DWORD modulusLength = rsa.bitlen / 8;
  // The bit length is bounded before it is used as a size. For 2048 bits the modulus takes 256
  // bytes, so the blob needs 8 + 12 + 256 = 276. Bytes beyond that are allowed and ignored.
  if (rsa.magic != RSA1_MAGIC || rsa.bitlen % 8 != 0 || rsa.bitlen < 384 || rsa.bitlen > 16384 ||
      dwDataLen < sizeof header + sizeof rsa + modulusLength) {
    return Fail(NTE_BAD_DATA);
  }
  // An RSA exponent is odd and above 1, a modulus odd and without a zero top byte.
  const BYTE* modulus = pbData + sizeof header + sizeof rsa;
  // The blob stores the modulus little-endian: modulus[0] is the lowest byte and shows whether it
  // is odd, and the last byte is the top one. A nonzero top byte makes the stored size the true
  // length.
  if (rsa.pubexp < 3 || rsa.pubexp % 2 == 0 || (modulus[0] & 1) == 0 ||
      modulus[modulusLength - 1] == 0) {
    return Fail(NTE_BAD_DATA);
  }
  return Guarded([&] {
    auto key = std::make_shared<KeyObject>();
    // Reversed into the big-endian order that BN_bin2bn reads.
    key->modulus.assign(std::reverse_iterator(modulus + modulusLength),
                        std::reverse_iterator(modulus));
    // Writes the exponent big-endian without leading zeros. 65537 is 0x00010001: the first 00 is
    // skipped, 01 is stored, the next 00 is kept because the vector is no longer empty, then 01,
    // giving 01 00 01.
    for (int shift = 24; shift >= 0; shift -= 8) {
      const auto b = static_cast<BYTE>(rsa.pubexp >> shift);
      if (b || !key->exponent.empty()) key->exponent.push_back(b);
    }
    *phKey = platform::HandleInsert(key);
    return TRUE;
  });
}

BOOL CryptDestroyKey(HCRYPTKEY hKey) noexcept {
  if (host::IsHostedKey(hKey)) return host::HostDestroyKey(hKey);
  if (!Find<KeyObject>(hKey)) return Fail(NTE_BAD_KEY);
  platform::HandleErase(static_cast<DWORD>(hKey));
  return TRUE;
}

BOOL CryptVerifySignatureA(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
                           HCRYPTKEY hPubKey, LPCSTR szDescription, DWORD dwFlags) noexcept {
  if (host::IsHostedHash(hHash))
    return host::HostVerifySignature(hHash, pbSignature, dwSigLen, hPubKey, szDescription, dwFlags);
  const auto hash = Find<HashObject>(hHash);
  if (!hash) return Fail(NTE_BAD_HASH);
  const auto key = Find<KeyObject>(hPubKey);
  if (!key) return Fail(NTE_BAD_KEY);
  if (dwFlags != 0 || szDescription) return Fail(NTE_BAD_FLAGS);
  if (!pbSignature) return Fail(ERROR_INVALID_PARAMETER);
  const std::size_t k = key->modulus.size();
  // The length must match exactly, so a signature with its zero padding stripped is refused.
  if (dwSigLen != k) return Fail(NTE_BAD_SIGNATURE);
  return Guarded([&] {
    // Verifying closes the hash, so CryptHashData refuses further data afterwards.
    if (!Finish(*hash)) return Fail(NTE_FAIL);
    // CryptoAPI passes signatures little-endian, so the bytes are turned round for OpenSSL.
    const Bytes signature(std::reverse_iterator(pbSignature + dwSigLen),
                          std::reverse_iterator(pbSignature));
    const std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    const BnPtr n(BN_bin2bn(key->modulus.data(), static_cast<int>(k), nullptr));
    const BnPtr e(BN_bin2bn(key->exponent.data(), static_cast<int>(key->exponent.size()), nullptr));
    const BnPtr s(BN_bin2bn(signature.data(), static_cast<int>(k), nullptr));
    const BnPtr m(BN_new());
    if (!ctx || !n || !e || !s || !m) return Fail(NTE_NO_MEMORY);
    // The signature must be a number below the modulus. Otherwise s + n, where it fits in k bytes,
    // would give the same result as s and be a second valid signature.
    if (BN_cmp(s.get(), n.get()) >= 0) return Fail(NTE_BAD_SIGNATURE);
    if (BN_mod_exp(m.get(), s.get(), e.get(), n.get(), ctx.get()) != 1) return Fail(NTE_FAIL);
    Bytes em(k);
    // Pads on the left to exactly k bytes. The expected block starts with a zero byte, which a
    // plain conversion would drop, shifting the comparison by one.
    if (BN_bn2binpad(m.get(), em.data(), static_cast<int>(k)) != static_cast<int>(k))
      return Fail(NTE_FAIL);
    // EMSA-PKCS1-v1_5 (RFC 8017 9.2) rebuilt in full and compared in constant time.
    const auto info = DigestInfo(hash->algorithm);
    const std::size_t t = info.size() + hash->value.size();
    // The 11 bytes are 00 01, at least eight FF and the 00 separator. SHA-256 has t = 19 + 32 = 51
    // and needs k of 62 or more, so a 384-bit key (k = 48) cannot verify it.
    if (k < t + 11) return Fail(NTE_BAD_SIGNATURE);
    Bytes expected(k, 0xFF);
    expected[0] = 0x00;
    expected[1] = 0x01;
    // With k = 256 and t = 51 the separator lands at index 204, leaving FF in 2 to 203, and the
    // prefix starts at 205.
    expected[k - t - 1] = 0x00;
    std::copy(info.begin(), info.end(), expected.begin() + static_cast<std::ptrdiff_t>(k - t));
    std::copy(hash->value.begin(), hash->value.end(),
              expected.end() - static_cast<std::ptrdiff_t>(hash->value.size()));
    if (CRYPTO_memcmp(expected.data(), em.data(), k) != 0) return Fail(NTE_BAD_SIGNATURE);
    return TRUE;
  });
}

BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) noexcept {
  if (host::IsHostedContext(hProv)) return host::HostGenRandom(hProv, dwLen, pbBuffer);
  if (!Find<ProviderContext>(hProv)) return Fail(NTE_BAD_UID);
  if (!pbBuffer && dwLen) return Fail(ERROR_INVALID_PARAMETER);
  // getrandom may return fewer bytes than asked for, so the loop goes on from where it stopped
  // until the buffer is full. A call interrupted by a signal is simply repeated.
  for (DWORD done = 0; done < dwLen;) {
    const ssize_t n = getrandom(pbBuffer + done, dwLen - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(NTE_FAIL);
    }
    done += static_cast<DWORD>(n);
  }
  return TRUE;
}

namespace {

// A private-key operation of the container: RSA PKCS#1 v1.5 signing (block type 1) or
// deciphering (block type 2) of input, into out.
bool RsaPrivate(const KeyContainer& container, bool sign, const Bytes& input, Bytes& out) {
  // No digest is set on this context, so signing pads the input as it stands. The caller must
  // therefore put the DigestInfo prefix in front of the hash value itself.
  const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new(container.Key(), nullptr));
  if (!ctx) return false;
  if ((sign ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1) return false;
  if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) return false;
  // On the way in, size is the room in out; on return it is the length written. A deciphered
  // message is shorter than the key, hence the resize at the end.
  std::size_t size = static_cast<std::size_t>(EVP_PKEY_get_size(container.Key()));
  out.assign(size, 0);
  const int rc = sign ? EVP_PKEY_sign(ctx.get(), out.data(), &size, input.data(), input.size())
                      : EVP_PKEY_decrypt(ctx.get(), out.data(), &size, input.data(), input.size());
  if (rc != 1) {
    // A failed operation may have left part of a plaintext in the buffer, so it is wiped before it
    // is let go.
    OPENSSL_cleanse(out.data(), out.size());
    out.clear();
    return false;
  }
  out.resize(size);
  return true;
}

}  // namespace

BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) noexcept {
  if (host::IsHostedContext(hProv)) return host::HostGetUserKey(hProv, dwKeySpec, phUserKey);
  if (!phUserKey) return Fail(ERROR_INVALID_PARAMETER);
  *phUserKey = 0;
  const auto context = Find<ProviderContext>(hProv);
  if (!context) return Fail(NTE_BAD_UID);
  if (!context->container || dwKeySpec != AT_KEYEXCHANGE || !IsRsaKey(*context->container))
    return Fail(NTE_NO_KEY);
  return Guarded([&] {
    auto key = std::make_shared<KeyObject>();
    // The key handle shares ownership of the container, so it can still decrypt after the context
    // is released.
    key->container = context->container;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (EVP_PKEY_get_bn_param(context->container->Key(), "n", &n) != 1 ||
        EVP_PKEY_get_bn_param(context->container->Key(), "e", &e) != 1) {
      // The first number may have been allocated before the second call failed. BN_free accepts
      // null, so both can be freed without a test.
      BN_free(n);
      BN_free(e);
      return Fail(NTE_FAIL);
    }
    // Ownership is taken before the resizes below, which can throw and would otherwise leak both
    // numbers.
    const BnPtr modulus(n), exponent(e);
    // BN_num_bytes counts no leading zeros, so this size is the k that CryptVerifySignatureA and
    // CryptDecrypt compare against.
    key->modulus.resize(static_cast<std::size_t>(BN_num_bytes(n)));
    key->exponent.resize(static_cast<std::size_t>(BN_num_bytes(e)));
    BN_bn2bin(n, key->modulus.data());
    BN_bn2bin(e, key->exponent.data());
    *phUserKey = platform::HandleInsert(key);
    return TRUE;
  });
}

BOOL CryptSignHashA(HCRYPTHASH hHash, DWORD dwKeySpec, LPCSTR szDescription, DWORD dwFlags,
                    BYTE* pbSignature, DWORD* pdwSigLen) noexcept {
  if (host::IsHostedHash(hHash))
    return host::HostSignHash(hHash, dwKeySpec, szDescription, dwFlags, pbSignature, pdwSigLen);
  const auto hash = Find<HashObject>(hHash);
  if (!hash) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0 || szDescription) return Fail(NTE_BAD_FLAGS);
  if (!pdwSigLen) return Fail(ERROR_INVALID_PARAMETER);
  // The conditional yields a shared_ptr by value and the reference extends its life, so the
  // container is held until the function returns.
  const auto& container = hash->context ? hash->context->container : nullptr;
  if (!container || dwKeySpec != AT_KEYEXCHANGE || !IsRsaKey(*container)) return Fail(NTE_NO_KEY);
  return Guarded([&] {
    const auto size = static_cast<DWORD>(EVP_PKEY_get_size(container->Key()));
    // The size query and the short-buffer answer both come before Finish, so neither closes the
    // hash and more data can still be added.
    if (!pbSignature) {
      *pdwSigLen = size;
      return TRUE;
    }
    if (*pdwSigLen < size) {
      *pdwSigLen = size;
      return Fail(ERROR_MORE_DATA);
    }
    if (!Finish(*hash)) return Fail(NTE_FAIL);
    const auto info = DigestInfo(hash->algorithm);
    // The block is the prefix followed by the hash value, 19 + 32 = 51 bytes for SHA-256. The SSL3
    // pair has an empty prefix and gives its 36 bytes alone.
    Bytes block(info.begin(), info.end());
    block.insert(block.end(), hash->value.begin(), hash->value.end());
    Bytes signature;
    // The size test also guards the padding below, where size - signature.size() is unsigned and
    // would wrap round to a huge count.
    if (!RsaPrivate(*container, true, block, signature) || signature.size() > size)
      return Fail(NTE_FAIL);
    // Big-endian from OpenSSL, padded to the modulus length, then reversed as CryptoAPI gives it.
    signature.insert(signature.begin(), size - signature.size(), 0);
    std::reverse_copy(signature.begin(), signature.end(), pbSignature);
    *pdwSigLen = size;
    return TRUE;
  });
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen) noexcept {
  if (host::IsHostedKey(hKey))
    return host::HostDecrypt(hKey, hHash, Final, dwFlags, pbData, pdwDataLen);
  const auto key = Find<KeyObject>(hKey);
  // An imported key has no container and so no private half, and is refused here.
  if (!key || !key->container) return Fail(NTE_BAD_KEY);
  if (hHash != 0) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (!pdwDataLen || !pbData) return Fail(ERROR_INVALID_PARAMETER);
  // Only a whole message in one call is supported: one RSA block of exactly the modulus length,
  // with Final set.
  if (!Final) return Fail(NTE_BAD_DATA);
  if (*pdwDataLen != key->modulus.size()) return Fail(NTE_BAD_LEN);
  return Guarded([&] {
    // Reversed into a buffer of its own, so pbData is free to receive the plaintext.
    const Bytes cryptogram(std::reverse_iterator(pbData + *pdwDataLen),
                           std::reverse_iterator(pbData));
    Bytes plain;
    if (!RsaPrivate(*key->container, false, cryptogram, plain)) return Fail(NTE_BAD_DATA);
    // PKCS#1 v1.5 padding takes at least 11 bytes, so the plaintext fits in the caller's buffer:
    // at most 245 bytes for a 256-byte key. It is written in message order, without reversal.
    std::copy(plain.begin(), plain.end(), pbData);
    // The caller now has the plaintext, so the local copy is wiped before its memory is freed.
    OPENSSL_cleanse(plain.data(), plain.size());
    *pdwDataLen = static_cast<DWORD>(plain.size());
    return TRUE;
  });
}

BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                       DWORD dwFlags) noexcept {
  // Goes straight to the host layer without asking whose handle it is. The soft provider keeps no
  // parameters of its own, and the same holds for the setter and the key functions below.
  return host::HostGetProvParam(hProv, dwParam, pbData, pdwDataLen, dwFlags);
}

BOOL CryptSetProvParam(HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept {
  return host::HostSetProvParam(hProv, dwParam, pbData, dwFlags);
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                      DWORD dwFlags) noexcept {
  return host::HostGetKeyParam(hKey, dwParam, pbData, pdwDataLen, dwFlags);
}

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept {
  return host::HostSetKeyParam(hKey, dwParam, pbData, dwFlags);
}

BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                    BYTE* pbData, DWORD* pdwDataLen) noexcept {
  // The soft provider builds no key blobs itself, so the host layer answers for whatever key
  // handle is passed.
  return host::HostExportKey(hKey, hExpKey, dwBlobType, dwFlags, pbData, pdwDataLen);
}
