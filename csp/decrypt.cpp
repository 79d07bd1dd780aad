// CPDecrypt: a session key wrapped for the card key is unwrapped once by the kernel's raw key
// operation, then Triple-DES CBC messages are deciphered in software, in one call or several.
#include <crypto++/modes.h>
#include <crypto++/rc2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "csp/csp_certificate.h"
#include "csp/csp_entry.h"
#include "csp/csp_ids.h"
#include "csp/direct_sign.h"
#include "csp/kernel_road.h"
#include "csp/key_registry.h"
#include "csp/reader_access.h"
#include "p11/pkcs1_block.h"
#include "platform/certstore/provider_interface.h"

namespace csp {

namespace {

constexpr ALG_ID kDesX = 0x6604;
constexpr ALG_ID kSeal = 0x6802;
constexpr DWORD kBlock = 8;

bool Unsupported(ALG_ID algorithm) {
  return algorithm == CALG_DES || algorithm == kDesX || (algorithm >= 0x6609 && algorithm <= 0x660C) ||
         algorithm == CALG_RC4 || algorithm == kSeal;
}

// The raw private-key operation of the container's card key on a big-endian block; the data
// of its type-2 block (a token that checks the padding itself answers the data alone).
bool RawKeyOperation(const CqemCspContext& context, const std::string& block, std::string& data) {
  CqemCspJob job;
  DWORD status = job.Open(QEMJOB_JOB_SIGGSIGNATURE);
  if (CqemSucceeded(status)) status = job.PutText(QEMJOB_NP_TOKEN_CONTAINER, context.containerName);
  if (CqemSucceeded(status)) status = job.PutText(QEMJOB_NP_INPUTDATA, Base64Encode(block));
  if (CqemSucceeded(status)) status = job.PutNumber(QEMJOB_NP_FLAGS, 0);
  if (CqemSucceeded(status)) status = job.PutText(QEMJOB_NP_JOB_SESSION, "");
  if (CqemSucceeded(status)) status = job.Run(0);
  std::string answer;
  if (!CqemSucceeded(status) || !job.GetBase64(QEMJOB_NP_OUTPUTDATA, answer)) return false;
  const bool ok = answer.size() < block.size() ? (data = answer, true)
                                               : p11::UnpadEncryptionBlock(answer, data);
  OPENSSL_cleanse(answer.data(), answer.size());
  return ok;
}

// The card key of the context's container may decipher: its certificate allows key or data
// encipherment (or decipherOnly) and is no CA certificate. A container the kernel's card
// report does not list is left to the kernel. The logon processes' card road checks its own
// logon certificate.
bool ContainerDeciphers(const CqemCspContext& context) {
  if (context.InLogonProcess()) return true;
  CqemCspCertificate certificate;
  if (!KernelCertificateOf(context.containerName, certificate)) return true;
  return certificate.Deciphers() && !certificate.IsAuthority();
}

// Unwraps the session key, on the card itself in the logon processes, else through the kernel;
// false (the key stays wrapped) for any bad block.
bool Unwrap(CqemCspContext& context, CqemCspKey& key) {
  std::string data;
  DWORD error = 0;
  const bool unwrapped = context.InLogonProcess()
                             ? DecipherOnCard(context, ReaderAccess(), key.keyValue, data, error)
                             : RawKeyOperation(context, key.keyValue, data);
  if (!unwrapped) return false;
  // RC2 keys have 40 to 128 bits (the key length is the key's own, the effective length a
  // parameter of the cipher); the other ciphers' keys have their algorithm's length.
  const DWORD bits = key.effectiveKeyLength ? key.effectiveKeyLength : key.keyLength;
  const bool fits = key.algId == CALG_RC2 ? data.size() >= 5 && data.size() <= 16
                                          : data.size() == (bits + 7) / 8;
  if (!fits) {
    OPENSSL_cleanse(data.data(), data.size());
    return false;
  }
  OPENSSL_cleanse(key.keyValue.data(), key.keyValue.size());
  key.keyValue = std::move(data);
  if (key.algId == CALG_RC2) key.keyLength = static_cast<DWORD>(key.keyValue.size() * 8);
  key.currentAlgId = key.algId;
  return true;
}

// A new cipher for the unwrapped key; the previous message's state goes. RC2 runs with the
// effective key length the caller set (KP_EFFECTIVE_KEYLEN), else with as many bits as the key
// has, as CMS uses it.
void StartCipher(CqemCspContext& context, const CqemCspKey& key) {
  context.decryptState = std::make_unique<CqemCspDecryptState>();
  if (key.algId == CALG_RC2) {
    auto rc2 = std::make_unique<CryptoPP::CBC_Mode<CryptoPP::RC2>::Decryption>();
    const int effective = static_cast<int>(key.effectiveKeyLength ? key.effectiveKeyLength
                                                                  : key.keyValue.size() * 8);
    CryptoPP::AlgorithmParameters params =
        CryptoPP::MakeParameters(CryptoPP::Name::EffectiveKeyLength(), effective, false)(
            CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(
                                      reinterpret_cast<const CryptoPP::byte*>(key.iv.data()), kBlock));
    rc2->SetKey(reinterpret_cast<const CryptoPP::byte*>(key.keyValue.data()), key.keyValue.size(),
                params);
    context.decryptState->rc2 = std::move(rc2);
    context.decryptState->started = true;
    return;
  }
  if (EVP_DecryptInit_ex(context.decryptState->cipher, EVP_des_ede3_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.keyValue.data()),
                         reinterpret_cast<const unsigned char*>(key.iv.data())) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.decryptState->cipher, 0) != 1)
    throw std::runtime_error("no Triple-DES cipher");
  context.decryptState->started = true;
}

// Whole blocks in place; with Final the PKCS#7 padding of the last block is checked and
// removed. The output never exceeds the input, so the caller's buffer always holds it.
BOOL Decipher(CqemCspContext& context, BOOL final, BYTE* data, DWORD* length) {
  if (*length % kBlock != 0 || (final && *length == 0)) return Fail(NTE_BAD_LEN);
  int out = 0;
  if (context.decryptState->rc2) {
    if (*length) context.decryptState->rc2->ProcessData(data, data, *length);
    out = static_cast<int>(*length);
  } else if (*length && EVP_DecryptUpdate(context.decryptState->cipher, data, &out, data,
                                          static_cast<int>(*length)) != 1) {
    return Fail(NTE_BAD_DATA);
  }
  DWORD produced = static_cast<DWORD>(out);
  if (final) {
    const BYTE pad = produced ? data[produced - 1] : 0;
    bool good = pad >= 1 && pad <= kBlock && pad <= produced;
    for (DWORD i = 0; good && i < pad; ++i) good = data[produced - 1 - i] == pad;
    context.decryptState.reset();  // the next message starts afresh
    if (!good) {
      OPENSSL_cleanse(data, produced);
      *length = 0;
      return Fail(NTE_BAD_DATA);
    }
    produced -= pad;
  }
  *length = produced;
  return TRUE;
}

}  // namespace

}  // namespace csp

using namespace csp;

CSP_API BOOL CPDecrypt(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final,
                       DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen) {
  return Entry(__func__, [&]() -> BOOL {
    const auto context = FindContext(hProv);
    if (!context) return Fail(NTE_BAD_UID);
    const auto key = FindKey(hKey);
    if (!key) return Fail(NTE_BAD_KEY);
    if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    if (!pbData) {
      *pdwDataLen = context->InLogonProcess() ? 128 : key->algId ? 256 : 24;
      return TRUE;
    }
    // A signature-only key never deciphers: no kernel job starts for it.
    const bool wrapped = !key->algId || key->currentAlgId != key->algId;
    if (wrapped && !ContainerDeciphers(*context)) {
      *pdwDataLen = 0;
      return Fail(NTE_BAD_KEY);
    }
    if (!key->algId) {
      // The logon processes' card road has no raw decryption of the card key.
      if (context->InLogonProcess()) return Fail(NTE_NO_KEY);
      // The card key itself: one RSA block, CryptoAPI's byte order, its data out.
      std::string block(pbData, pbData + *pdwDataLen), data;
      std::reverse(block.begin(), block.end());
      if (!RawKeyOperation(*context, block, data) || data.size() > *pdwDataLen) {
        *pdwDataLen = 0;
        return Fail(NTE_BAD_DATA);
      }
      std::memcpy(pbData, data.data(), data.size());
      *pdwDataLen = static_cast<DWORD>(data.size());
      OPENSSL_cleanse(data.data(), data.size());
      return TRUE;
    }
    if (key->currentAlgId != key->algId) {
      if (key->currentAlgId != CALG_RSA_KEYX || !Unwrap(*context, *key)) {
        *pdwDataLen = 0;
        return Fail(NTE_BAD_DATA);
      }
      context->decryptState.reset();
    }
    if (Unsupported(key->algId) || (key->algId != CALG_3DES && key->algId != CALG_RC2))
      return Fail(static_cast<DWORD>(E_NOTIMPL));
    if (!context->decryptState) StartCipher(*context, *key);
    return Decipher(*context, Final, pbData, pdwDataLen);
  });
}
