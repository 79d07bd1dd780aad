// CPVerifySignature (RSA PKCS#1 v1.5 in software over the bytes a hash object was fed) and
// CPGenRandom.
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "csp/csp_entry.h"
#include "csp/csp_hash.h"
#include "csp/key_registry.h"
#include "platform/certstore/provider_interface.h"

namespace csp {

namespace {

// Implements two provider entry points, each run inside Entry. Verification rebuilds the public
// key as an OpenSSL key, turns the signature into OpenSSL's byte order and checks it against the
// message kept by the hash object. Random bytes are drawn from Microsoft's enhanced software
// provider through a temporary context. The deleters here free the OpenSSL objects on every return
// path.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

// Null means the algorithm cannot be verified here, and the caller returns FALSE. The RIPEMD-160
// lookup by name can also give null when OpenSSL does not offer it.
const EVP_MD* VerifyDigest(ALG_ID algorithm) {
  switch (algorithm) {
    case CALG_SHA1: return EVP_sha1();
    case CALG_RIPEMD160: return EVP_get_digestbyname("RIPEMD160");
    case CALG_SHA_256: return EVP_sha256();
    default: return nullptr;
  }
}

}  // namespace

}  // namespace csp

using namespace csp;

CSP_API BOOL CPVerifySignature(HCRYPTPROV hProv, HCRYPTHASH hHash, const BYTE* pbSignature,
                               DWORD dwSigLen, HCRYPTKEY hPubKey, LPCWSTR szDescription,
                               DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    const auto hash = platform::HandleGet<CqemCspHash>(static_cast<DWORD>(hHash));
    // The lookup uses the low 32 bits alone, so a wider handle such as 0x100000005 would otherwise
    // pass for handle 5.
    if (!hash || hHash > 0xFFFFFFFFu) return Fail(NTE_BAD_HASH);
    const auto key = FindKey(hPubKey);
    if (!key) return Fail(NTE_BAD_KEY);
    if (!pbSignature) return Fail(ERROR_INVALID_PARAMETER);
    hash->Finalize();
    const EVP_MD* digest = VerifyDigest(hash->Algorithm());
    if (!digest) return FALSE;
    std::string modulus, exponent;
    if (!RsaPublicKeyOf(key->keyValue, modulus, exponent)) return FALSE;
    const std::string info = RsaSubjectPublicKeyInfo(modulus, exponent);
    // d2i_PUBKEY advances the pointer it is given, so it gets this one to move.
    const auto* p = reinterpret_cast<const unsigned char*>(info.data());
    std::unique_ptr<EVP_PKEY, PkeyFree> publicKey(d2i_PUBKEY(nullptr, &p, static_cast<long>(info.size())));
    if (!publicKey) return FALSE;
    std::string signature(pbSignature, pbSignature + dwSigLen);
    // CryptoAPI signatures are least significant byte first and OpenSSL expects the reverse: 01 02
    // 03 becomes 03 02 01.
    std::reverse(signature.begin(), signature.end());
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Owned by ctx once the init call sets it; it must not be freed separately.
    EVP_PKEY_CTX* pkeyCtx = nullptr;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pkeyCtx, digest, nullptr, publicKey.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pkeyCtx, RSA_PKCS1_PADDING) != 1)
      return FALSE;
    // Hashes the message itself, so it takes the fed bytes and not a digest. Errors can be
    // negative, hence the comparison with 1.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(hash->Message().data()),
                            hash->Message().size()) == 1
               ? TRUE
               : FALSE;
  });
}

CSP_API BOOL CPGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) {
  return Entry(__func__, [&]() -> BOOL {
    if (!FindContext(hProv)) return Fail(NTE_BAD_UID);
    HCRYPTPROV soft = 0;
    if (!CryptAcquireContextA(&soft, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
      return FALSE;
    const BOOL drawn = CryptGenRandom(soft, dwLen, pbBuffer);
    // Kept across the release, so the caller sees the error of CryptGenRandom.
    const DWORD error = GetLastError();
    (void)CryptReleaseContext(soft, 0);
    SetLastError(error);
    return drawn;
  });
}
