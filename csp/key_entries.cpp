// The key entry points: key objects of the card key, of wrapped session keys and of imported
// public keys; parameters, the public-key export and CPGetUserKey. No key is generated, derived
// or used to encrypt.
#include <algorithm>
#include <cstring>

#include "csp/csp_entry.h"
#include "csp/csp_ids.h"
#include "csp/kernel_road.h"
#include "csp/key_registry.h"
#include "csp/logon_preparation.h"
#include "csp/reader_access.h"
#include "csp/store_search.h"
#include "platform/certstore/provider_interface.h"

namespace csp {

// Keeps the provider's key objects and answers the key calls of an application. CPImportKey and
// CPGetUserKey build a CqemCspKey and put it in the handle table; the other working calls find it
// again through FindKey, and CPDestroyKey takes it out. A key from CPGetUserKey stands for a card
// key through its certificate, which also goes to the context as userKeyCertificate, so that a
// context sharing with it can export the public key. The entry bodies run inside Entry and report
// errors through Fail. Calls that create keys or encrypt answer E_NOTIMPL.
std::shared_ptr<CqemCspKey> FindKey(ULONG_PTR handle) {
  // The table is indexed by DWORD, so a wider handle is refused before the cast: 0x100000005 would
  // otherwise be cut to 5 and could find another key.
  if (handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
  return platform::HandleGet<CqemCspKey>(static_cast<DWORD>(handle));
}

namespace {

constexpr DWORD kAllPermissions = 0x13F;
constexpr DWORD kCardKeyBlockBits = 2048;
constexpr DWORD kSessionKeyBlockBits = 64;
// A wrapped key is one RSA block of the card key: 512 to 4096 bits.
constexpr DWORD kMinWrappedKey = 64;
constexpr DWORD kMaxWrappedKey = 512;

// Zero doubles as the answer for an unsupported algorithm, which ImportSimpleBlob relies on. The
// DES and 3DES lengths count the parity bits: 8 and 24 bytes give 64 and 192.
DWORD SessionKeyBits(ALG_ID algorithm) {
  switch (algorithm) {
    case CALG_DES: return 64;
    case CALG_RC2: return 40;
    case CALG_3DES: return 192;
    case CALG_RC4: return 56;
    default: return 0;
  }
}

BOOL GiveNumber(DWORD value, BYTE* data, DWORD* length) {
  return GiveBytes(&value, sizeof value, data, length);
}

// The session key is stored still wrapped; nothing is deciphered here. The blob is an 8-byte
// BLOBHEADER, a 4-byte ALG_ID of the wrapping algorithm, then the RSA block up to the end of the
// data.
BOOL ImportSimpleBlob(const BYTE* data, DWORD length, HCRYPTKEY* phKey) {
  constexpr DWORD kHeader = sizeof(BLOBHEADER) + sizeof(ALG_ID);
  // With the 12 header bytes, blobs of 76 to 524 bytes pass. This must come before the copies
  // below, since CPImportKey has only made sure of the BLOBHEADER.
  if (length < kHeader + kMinWrappedKey || length > kHeader + kMaxWrappedKey)
    return Fail(NTE_BAD_DATA);
  BLOBHEADER header;
  ALG_ID wrapping = 0;
  // The headers are copied out because the caller's bytes need not be aligned for a DWORD.
  std::memcpy(&header, data, sizeof header);
  std::memcpy(&wrapping, data + sizeof header, sizeof wrapping);
  if (!SessionKeyBits(header.aiKeyAlg)) return Fail(static_cast<DWORD>(E_NOTIMPL));
  auto key = std::make_shared<CqemCspKey>();
  key->algId = header.aiKeyAlg;
  // Two algorithms are kept apart: algId is what the session key is for, currentAlgId is what it
  // is wrapped with.
  key->currentAlgId = wrapping;
  key->keyValue.assign(reinterpret_cast<const char*>(data + kHeader),
                       reinterpret_cast<const char*>(data + length));
  // CryptoAPI blobs hold the RSA block with the least significant byte first; keyValue holds it
  // with the most significant byte first.
  std::reverse(key->keyValue.begin(), key->keyValue.end());
  // The length comes from the algorithm, as the real key cannot be measured while it is wrapped.
  key->keyLength = SessionKeyBits(header.aiKeyAlg);
  *phKey = platform::HandleInsert(key);
  return TRUE;
}

// Turns a PUBLICKEYBLOB into a key whose keyValue is a SubjectPublicKeyInfo. That differs from
// ImportSimpleBlob, where keyValue is the wrapped block itself, so code reading keyValue must know
// which kind of key it has.
BOOL ImportPublicKeyBlob(const BYTE* data, DWORD length, HCRYPTKEY* phKey) {
  constexpr DWORD kHeader = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
  if (length < kHeader) return Fail(NTE_BAD_DATA);
  BLOBHEADER header;
  RSAPUBKEY rsa;
  std::memcpy(&header, data, sizeof header);
  std::memcpy(&rsa, data + sizeof header, sizeof rsa);
  // 0x1E00 selects the type bits of an ALG_ID and 0x0400 is RSA. CALG_RSA_SIGN (0x2400) and
  // CALG_RSA_KEYX (0xA400) both pass; a DSS key (0x2200) gives 0x0200 and is refused.
  if ((header.aiKeyAlg & 0x1E00) != 0x0400) return Fail(static_cast<DWORD>(E_NOTIMPL));
  const DWORD modulusLength = rsa.bitlen / 8;
  // A bitlen of 2048 needs 256 bytes after the 20 header bytes, so 276 in all. A bitlen below 8
  // gives zero bytes and is refused; bytes after the modulus are ignored.
  if (!modulusLength || length < kHeader + modulusLength) return Fail(NTE_BAD_DATA);
  const BYTE* end = data + kHeader + modulusLength;
  std::string modulus(reinterpret_cast<const char*>(data + kHeader), reinterpret_cast<const char*>(end));
  std::reverse(modulus.begin(), modulus.end());
  std::string exponent;
  // Writes the exponent as four bytes, highest first: 65537 becomes 00 01 00 01.
  for (int shift = 24; shift >= 0; shift -= 8) exponent += static_cast<char>(rsa.pubexp >> shift);
  auto key = std::make_shared<CqemCspKey>();
  key->algId = header.aiKeyAlg;
  key->keyValue = RsaSubjectPublicKeyInfo(modulus, exponent);
  *phKey = platform::HandleInsert(key);
  return TRUE;
}

// The certificate a key's public key is exported from.
const CqemCspCertificate* ExportCertificate(const CqemCspContext& context, const CqemCspKey& key,
                                            CqemCspCertificate& parsed) {
  // The order decides which certificate wins: the context's cache, then the key's own, then the
  // one the shared context got in CPGetUserKey. The result may point into parsed or into key, so
  // both must outlive it.
  if (!context.certificateCache.empty() && parsed.Parse(context.certificateCache)) return &parsed;
  if (!key.certificate.Empty()) return &key.certificate;
  const auto shared = context.sharedContext.lock();
  const auto& live = State().contexts;
  // A successful lock only shows that the object still exists. It must also be in the live list,
  // so a context that was released but is still referenced elsewhere gives no certificate.
  if (shared && std::find(live.begin(), live.end(), shared) != live.end() &&
      !shared->userKeyCertificate.empty() && parsed.Parse(shared->userKeyCertificate))
    return &parsed;
  return nullptr;
}

// The container a certificate is handed over for: the logon container of an "NKS" or a
// reader-style name, else the context's own.
std::string HandOverContainer(const CqemCspContext& context) {
  if (context.containerName.find('-') != std::string::npos || context.containerName == "NKS")
    return context.logonContainer;
  return context.containerName;
}

// The kernel accepts a certificate for a container when its card report lists the certificate
// under that container (no kernel job takes a certificate for a container).
bool HandOverCertificate(CqemCspContext& context, const CqemCspCertificate& certificate) {
  const std::string container = HandOverContainer(context);
  ListCardCertificates(context);
  // Both the container and the exact DER bytes must match; the same certificate listed under
  // another container does not count.
  for (const auto& listed : context.certificates)
    if (listed.container == container && listed.Der() == certificate.Der()) return true;
  return false;
}

// The kernel's certificate choice for a reader container whose certificate is not known yet.
void RegisterReaderContainer(CqemCspContext& context) {
  // Failure is silent: the context stays unchanged and the caller sees a cache that is still
  // empty.
  CqemCspJob job;
  if (!CqemSucceeded(job.Open(QEMJOB_JOB_SELECTCERT)) ||
      !CqemSucceeded(job.PutNumber(QEMJOB_NP_FLAGS, 0)) ||
      !CqemSucceeded(job.PutText(QEMJOB_NP_CAPTION, kProviderName)) ||
      !CqemSucceeded(job.Run(kDoJobNoDialogs)))
    return;
  std::string container, der;
  if (CqemSucceeded(job.GetText(QEMJOB_NP_TOKEN_CONTAINER, container)))
    context.logonContainer = container;
  // Container and certificate are taken separately, so one that is absent from the answer leaves
  // the context's earlier value in place.
  if (job.GetBase64(QEMJOB_NP_TOKEN_CERTIFICATE, der)) context.certificateCache = der;
}

}  // namespace

}  // namespace csp

using namespace csp;

CSP_API BOOL CPGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey) {
  return Entry(__func__, [&]() -> BOOL { return Fail(static_cast<DWORD>(E_NOTIMPL)); });
}

CSP_API BOOL CPDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags,
                         HCRYPTKEY* phKey) {
  return Entry(__func__, [&]() -> BOOL {
    // The output is cleared before failing, so a caller that ignores the result does not go on
    // with a stale handle.
    if (phKey) *phKey = 0;
    return Fail(static_cast<DWORD>(E_NOTIMPL));
  });
}

CSP_API BOOL CPEncrypt(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final,
                       DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen, DWORD dwBufLen) {
  return Entry(__func__, [&]() -> BOOL {
    if (pdwDataLen) *pdwDataLen = 0;
    return Fail(static_cast<DWORD>(E_NOTIMPL));
  });
}

CSP_API BOOL CPDestroyKey(HCRYPTPROV hProv, HCRYPTKEY hKey) {
  return Entry(__func__, [&]() -> BOOL {
    if (!hKey) return Fail(static_cast<DWORD>(E_HANDLE));
    // Looking the key up first keeps a handle that is not a key from being erased here, and stops
    // a too wide handle before the cast. A zero handle has its own code, E_HANDLE.
    if (!FindKey(hKey)) return Fail(NTE_BAD_KEY);
    (void)platform::HandleErase(static_cast<DWORD>(hKey));
    return TRUE;
  });
}

// The interface passes no data length, so the caller must supply as many bytes as the parameter
// needs: 8 for KP_IV, 4 for the numeric ones, a whole DER certificate for KP_CERTIFICATE.
CSP_API BOOL CPSetKeyParam(HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData,
                           DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    const auto key = FindKey(hKey);
    if (!key) return Fail(NTE_BAD_KEY);
    if (!pbData) return Fail(ERROR_INVALID_PARAMETER);
    DWORD value = 0;
    switch (dwParam) {
      case KP_IV:
        // Eight bytes are one block of DES, 3DES and RC2.
        key->iv.assign(reinterpret_cast<const char*>(pbData), 8);
        return TRUE;
      case KP_CERTIFICATE: {
        const auto context = FindContext(hProv);
        if (!context) return Fail(NTE_BAD_UID);
        // The certificate's length from its header: 30 81 n or 30 82 hi lo.
        DWORD length = 0;
        // The length covers the header too: 30 81 C8 gives 200 + 3 = 203 bytes, and 30 82 03 10
        // gives 3 * 256 + 16 + 4 = 788. Any other start is refused with NTE_FAIL.
        if (pbData[0] == 0x30 && pbData[1] == 0x81) length = pbData[2] + 3u;
        else if (pbData[0] == 0x30 && pbData[1] == 0x82) length = pbData[2] * 256u + pbData[3] + 4u;
        else return Fail(NTE_FAIL);
        CqemCspCertificate certificate;
        if (!certificate.Parse(std::string(reinterpret_cast<const char*>(pbData), length)))
          return Fail(NTE_FAIL);
        // The key takes the certificate before the card listing is asked, so it keeps it even when
        // the call then returns NTE_FAIL.
        key->certificate = certificate;
        return HandOverCertificate(*context, certificate) ? TRUE : Fail(NTE_FAIL);
      }
      case KP_PERMISSIONS:
      case KP_ALGID:
      case KP_BLOCKLEN:
      case KP_EFFECTIVE_KEYLEN:
        std::memcpy(&value, pbData, sizeof value);
        (dwParam == KP_PERMISSIONS ? key->permissions
         : dwParam == KP_ALGID     ? key->algId
         : dwParam == KP_BLOCKLEN  ? key->blockLength
                                   : key->effectiveKeyLength) = value;
        return TRUE;
      default:
        return Fail(static_cast<DWORD>(E_NOTIMPL));
    }
  });
}

CSP_API BOOL CPGetKeyParam(HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData,
                           DWORD* pdwDataLen, DWORD dwFlags) {
  return Entry(
      __func__,
      [&]() -> BOOL {
        const auto context = FindContext(hProv);
        if (!context) return Fail(NTE_BAD_UID);
        const auto key = FindKey(hKey);
        if (!key) return Fail(NTE_BAD_KEY);
        if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
        switch (dwParam) {
          case KP_PERMISSIONS: return GiveNumber(kAllPermissions, pbData, pdwDataLen);
          case KP_ALGID: return GiveNumber(CALG_RSA_KEYX, pbData, pdwDataLen);
          // The certificate tells the two kinds of key apart: a key that has one reports the card
          // key's block, any other the 64-bit block of the session ciphers.
          case KP_BLOCKLEN:
            return GiveNumber(key->certificate.Empty() ? kSessionKeyBlockBits : kCardKeyBlockBits,
                              pbData, pdwDataLen);
          case KP_KEYLEN:
            // Worked out on first use and kept: a 256-byte modulus gives 2048. Imported session
            // keys already have their length, and a key with neither length nor certificate
            // reports 0.
            if (!key->keyLength && !key->certificate.Empty())
              key->keyLength = static_cast<DWORD>(key->certificate.Modulus().size() * 8);
            return GiveNumber(key->keyLength, pbData, pdwDataLen);
          case KP_CERTIFICATE:
            // In a logon process the answer comes from the shared reader access that PrepareLogon
            // fills, not from the context's cache. A negative index means that no logon
            // certificate was chosen.
            if (context->InLogonProcess()) {
              const CqemReaderAccess& access = ReaderAccess();
              if (access.logonCertificate < 0) return Fail(ERROR_MORE_DATA);
              const std::string& der =
                  access.certificates[static_cast<size_t>(access.logonCertificate)].certificate.Der();
              return GiveBytes(der.data(), static_cast<DWORD>(der.size()), pbData, pdwDataLen);
            }
            if (context->certificateCache.empty() && context->ReaderContainerName() &&
                !context->InLogonProcess()) {
              // The kernel's choice fills the cache; the certificate comes with the next call.
              RegisterReaderContainer(*context);
              *pdwDataLen = 0;
              // This call ends without a certificate even when the choice succeeded. A size query
              // gets a plain FALSE without passing through Fail, a call with a buffer gets
              // ERROR_MORE_DATA.
              return pbData ? Fail(ERROR_MORE_DATA) : FALSE;
            }
            if (context->certificateCache.empty()) {
              *pdwDataLen = 0;
              // Reached only for contexts without a reader container name. Here a missing
              // certificate is no error for a size query, which gets TRUE and length 0.
              return pbData ? Fail(ERROR_MORE_DATA) : TRUE;
            }
            return GiveBytes(context->certificateCache.data(),
                             static_cast<DWORD>(context->certificateCache.size()), pbData,
                             pdwDataLen);
          default:
            *pdwDataLen = 0;
            return Fail(static_cast<DWORD>(E_NOTIMPL));
        }
      },
      static_cast<DWORD>(E_FAIL));
}

CSP_API BOOL CPExportKey(HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTKEY hPubKey, DWORD dwBlobType,
                         DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen) {
  return Entry(__func__, [&]() -> BOOL {
    const auto context = FindContext(hProv);
    if (!context) return Fail(NTE_BAD_UID);
    const auto key = FindKey(hKey);
    if (!key) return Fail(NTE_BAD_KEY);
    if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    // A public key is exported unwrapped, so a wrapping key in hPubKey is refused.
    if (dwBlobType != PUBLICKEYBLOB || hPubKey != 0) return Fail(NTE_BAD_TYPE);
    // Declared out here because the pointer from ExportCertificate may refer to it until the blob
    // is built.
    CqemCspCertificate parsed;
    const CqemCspCertificate* certificate = ExportCertificate(*context, *key, parsed);
    if (!certificate || certificate->Modulus().empty() || certificate->Exponent().empty()) {
      *pdwDataLen = 0;
      return Fail(NTE_BAD_PUBLIC_KEY);
    }
    const std::string& modulus = certificate->Modulus();
    DWORD exponent = 0;
    // Joins the big-endian bytes into the DWORD that RSAPUBKEY holds: 01 00 01 becomes 65537.
    for (const unsigned char b : certificate->Exponent()) exponent = (exponent << 8) | b;
    std::string blob(sizeof(BLOBHEADER) + sizeof(RSAPUBKEY), '\0');
    const BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_SIGN};
    const RSAPUBKEY rsa{RSA1_MAGIC, static_cast<DWORD>(modulus.size() * 8), exponent};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, &rsa, sizeof rsa);
    // The blob wants the least significant byte first, the reverse of the certificate.
    // ImportPublicKeyBlob turns it back.
    blob.append(modulus.rbegin(), modulus.rend());
    return GiveBytes(blob.data(), static_cast<DWORD>(blob.size()), pbData, pdwDataLen);
  });
}

CSP_API BOOL CPImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                         DWORD dwFlags, HCRYPTKEY* phKey) {
  return Entry(__func__, [&]() -> BOOL {
    if (!phKey || !pbData) return Fail(ERROR_INVALID_PARAMETER);
    *phKey = 0;
    // The type byte may be read only once a whole BLOBHEADER is there; each import function then
    // checks its own longer minimum.
    if (dwDataLen < sizeof(BLOBHEADER)) return Fail(NTE_BAD_DATA);
    switch (pbData[0]) {
      case SIMPLEBLOB: return ImportSimpleBlob(pbData, dwDataLen, phKey);
      case PUBLICKEYBLOB: return ImportPublicKeyBlob(pbData, dwDataLen, phKey);
      default: return Fail(static_cast<DWORD>(E_NOTIMPL));
    }
  });
}

CSP_API BOOL CPGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) {
  return Entry(
      __func__,
      [&]() -> BOOL {
        const auto context = FindContext(hProv);
        if (!context) return Fail(NTE_BAD_UID);
        if (!phUserKey) return Fail(ERROR_INVALID_PARAMETER);
        *phUserKey = 0;
        auto key = std::make_shared<CqemCspKey>();
        if (context->InLogonProcess()) {
          // The card key of the logon certificate the preparation chose, with that certificate.
          CqemReaderAccess& access = ReaderAccess();
          // The card is read only while no logon container is known. PrepareLogon sets one when it
          // finds a logon certificate, so later calls on this context reuse that result; without
          // one the next call tries again.
          if (context->ReaderContainerName() && context->logonContainer.empty())
            PrepareLogon(*context, access);
          if (access.logonCertificate < 0) return Fail(NTE_NO_KEY);
          key->certificate =
              access.certificates[static_cast<size_t>(access.logonCertificate)].certificate;
          *phUserKey = platform::HandleInsert(key);
          return TRUE;
        }
        key->keySpec = dwKeySpec;
        if (context->ReaderContainerName()) {
          // This path does not search by itself: an earlier call, such as the PP_CONTAINER query,
          // must have filled both values.
          if (context->logonContainer.empty() || context->certificateCache.empty())
            return Fail(NTE_NO_KEY);
          (void)key->certificate.Parse(context->certificateCache);
          context->userKeyCertificate = context->certificateCache;
        } else {
          if (context->containerName.empty()) return Fail(NTE_NO_KEY);
          std::string der;
          // A container name starting with "SIGG" skips the certificate search, so its key comes
          // without a certificate.
          if (context->containerName.rfind("SIGG", 0) != 0) {
            // The container's certificate: the user's store, else the kernel's listing.
            if (!FindCertificateByContainer("My", context->containerName, der)) {
              ListCardCertificates(*context);
              // If several listed certificates carry this container name, the last one is used.
              for (const auto& listed : context->certificates)
                if (listed.container == context->containerName) der = listed.Der();
            }
          }
          // Finding no certificate is not a failure: the caller still gets a handle, to a key
          // without one.
          if (!der.empty() && key->certificate.Parse(der)) {
            context->userKeyCertificate = der;
            // A certificate already cached is kept, and ExportCertificate prefers it over the one
            // found here.
            if (context->certificateCache.empty()) context->certificateCache = der;
          }
        }
        *phUserKey = platform::HandleInsert(key);
        return TRUE;
      },
      static_cast<DWORD>(E_FAIL));
}
