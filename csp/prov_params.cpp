// CPGetProvParam and CPSetProvParam: the provider's name, type and algorithms, the containers of
// the inserted cards, a context's container, and the PINs an application hands over.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "csp/csp_entry.h"
#include "csp/csp_ids.h"
#include "csp/kernel_road.h"
#include "csp/logon_preparation.h"
#include "csp/reader_access.h"
#include "p11/p11_ids.h"
#include "platform/certstore/provider_interface.h"

namespace csp {

namespace {

constexpr DWORD kImplementationMixedRemovable = 11;
constexpr DWORD kKeySizeIncrement = 64;
constexpr DWORD kKeySpecBoth = 3;

#pragma pack(push, 1)
struct ProvEnumAlgs {
  ALG_ID aiAlgid;
  DWORD dwBitLen;
  DWORD dwNameLen;
  char szName[20];
};
struct ProvEnumAlgsEx {
  ALG_ID aiAlgid;
  DWORD dwDefaultLen;
  DWORD dwMinLen;
  DWORD dwMaxLen;
  DWORD dwProtocols;
  DWORD dwNameLen;
  char szName[20];
  DWORD dwLongNameLen;
  char szLongName[40];
};
#pragma pack(pop)
static_assert(sizeof(ProvEnumAlgs) == 32 && sizeof(ProvEnumAlgsEx) == 88);

// What the provider completes, in every kind of process: the ciphers CPDecrypt deciphers
// with an unwrapped key, the hashes CPSignHash signs, the card key's two uses. MD5 and
// RIPEMD-160 (which the kernel does not sign), RC4 and DES (which CPDecrypt refuses) are not
// offered; the hash objects still take them (a verification may hash with them).
const std::array<ProvEnumAlgs, 7> kAlgorithms{{
    {CALG_RC2, 128, 4, "RC2"},
    {CALG_3DES, 168, 5, "3DES"},
    {CALG_SHA1, 160, 6, "SHA-1"},
    {CALG_SHA_256, 256, 8, "SHA-256"},
    {CALG_SSL3_SHAMD5, 288, 12, "SSL3 SHAMD5"},
    {CALG_RSA_SIGN, 2048, 9, "RSA_SIGN"},
    {CALG_RSA_KEYX, 2048, 9, "RSA_KEYX"},
}};

const std::array<ProvEnumAlgsEx, 7> kAlgorithmsEx{{
    {CALG_RC2, 128, 40, 128, 0, 4, "RC2", 17, "RC2 block cipher"},
    {CALG_3DES, 168, 168, 168, 0, 5, "3DES", 21, "Three Key Triple DES"},
    {CALG_SHA1, 160, 160, 160, 0x20, 6, "SHA-1", 30, "Secure Hash Algorithm (SHA-1)"},
    {CALG_SHA_256, 256, 256, 256, 0x20, 8, "SHA-256", 32, "Secure Hash Algorithm (SHA-256)"},
    {CALG_SSL3_SHAMD5, 288, 288, 288, 0, 12, "SSL3 SHAMD5", 12, "SSL3 SHAMD5"},
    {CALG_RSA_SIGN, 1024, 1024, 2048, 0x30, 9, "RSA_SIGN", 14, "RSA Signature"},
    {CALG_RSA_KEYX, 1024, 1024, 2048, 0x30, 9, "RSA_KEYX", 17, "RSA Key Exchange"},
}};

BOOL NoMoreItems(DWORD* length) {
  *length = 0;
  return Fail(ERROR_NO_MORE_ITEMS);
}

// One entry of a list at *index, which moves on; CRYPT_FIRST starts again.
template <class Row, size_t N>
BOOL Enumerate(const std::array<Row, N>& rows, DWORD first, DWORD& index, DWORD flags, BYTE* data,
               DWORD* length) {
  if (flags & CRYPT_FIRST) index = 0;
  if (first + index >= N) return NoMoreItems(length);
  if (!data) {
    *length = sizeof(Row);
    return TRUE;
  }
  if (*length < sizeof(Row)) {
    *length = sizeof(Row);
    return Fail(ERROR_MORE_DATA);
  }
  std::memcpy(data, &rows[first + index], sizeof(Row));
  ++index;
  *length = sizeof(Row);
  return TRUE;
}

BOOL EnumerateContainers(CqemCspContext& context, DWORD flags, BYTE* data, DWORD* length) {
  if (!data) {
    *length = 256;
    return TRUE;
  }
  if (flags & CRYPT_FIRST) {
    if (context.processName == "winlogon" || context.processName == "winlogon.exe")
      return NoMoreItems(length);
    if (!ListCardCertificates(context)) return NoMoreItems(length);
    context.containerIndex = 0;
  }
  if (context.containerIndex >= context.certificates.size()) return NoMoreItems(length);
  const std::string name = EnumeratedName(
      context.containerIndex, context.certificates[context.containerIndex].CommonName());
  if (!GiveText(name, data, length)) return FALSE;
  ++context.containerIndex;
  return TRUE;
}

// The kernel's card in the reader of a reader container: its first smart-card logon
// certificate becomes the context's container certificate.
void FindReaderContainerCertificate(CqemCspContext& context) {
  std::string reader = context.containerName.substr(4);
  if (!reader.empty() && reader.back() == '\\') reader.pop_back();
  CqemCspJob job;
  if (!CqemSucceeded(job.Open(QEMJOB_JOB_GETSCINFO)) ||
      !CqemSucceeded(job.PutText(QEMJOB_NP_SCT_NAME, reader)) || !CqemSucceeded(job.Run(0)))
    return;
  for (DWORD n = 0; n < kMaxListed; ++n) {
    std::string container, der;
    if (!CqemSucceeded(job.GetText(QEMJOB_NP_TOKEN_CONTAINER + n, container))) continue;
    if (!job.GetBase64(QEMJOB_NP_TOKEN_CERTIFICATE + n, der)) continue;
    auto certificate = std::make_unique<CqemCspCertificate>();
    if (!certificate->Parse(der) || !certificate->HasExtendedKeyUsage(kSmartCardLogonOid)) continue;
    certificate->container = container;
    context.certificateCache = certificate->Der();
    context.logonContainer = container;
    context.containerCertificate = std::move(certificate);
    return;
  }
}

BOOL Container(CqemCspContext& context, BYTE* data, DWORD* length) {
  if (context.InLogonProcess()) {
    if (context.ReaderContainerName() && context.logonContainer.empty())
      PrepareLogon(context, ReaderAccess());
    if (context.logonContainer.empty()) {
      *length = 0;
      return TRUE;
    }
    return GiveText(context.logonContainer, data, length);
  }
  // Any other container is the one the context was acquired for: its name (the kernel's
  // container of an enumerated name). A context without a container has none to tell.
  if (!context.ReaderContainerName()) {
    if (context.containerName.empty()) return NoMoreItems(length);
    return GiveText(context.containerName, data, length);
  }
  if (!context.containerCertificate) FindReaderContainerCertificate(context);
  if (!context.containerCertificate) return NoMoreItems(length);
  const std::string& name = context.containerCertificate->container;
  if (!GiveText(name, data, length)) return FALSE;
  if (data) context.logonContainer = name;
  return TRUE;
}

// The kernel's certificate choice: the chosen container, its reader and certificate.
void ChooseCertificate(CqemCspContext& context) {
  CqemCspJob job;
  if (!CqemSucceeded(job.Open(QEMJOB_JOB_SELECTCERT)) ||
      !CqemSucceeded(job.PutNumber(QEMJOB_NP_FLAGS, 0)) ||
      !CqemSucceeded(job.PutText(QEMJOB_NP_CAPTION, kProviderName)) ||
      !CqemSucceeded(job.Run(kDoJobNoDialogs)))
    return;
  std::string container, reader, der;
  if (!CqemSucceeded(job.GetText(QEMJOB_NP_TOKEN_CONTAINER, container))) return;
  context.logonContainer = container;
  if (CqemSucceeded(job.GetText(QEMJOB_NP_SCT_NAME, reader)) && !reader.empty())
    context.readerContainer = "\\\\.\\" + reader + "\\";
  if (job.GetBase64(QEMJOB_NP_TOKEN_CERTIFICATE, der)) context.certificateCache = der;
}

// A container the application names as the kernel names the keys of a TCOS 2.03 card of this
// card-number range: the reader whose card's ATR and number lead the name, and there the
// container of that name, whose certificate is cached.
void TakeNamedCardContainer(CqemCspContext& context) {
  context.logonContainer = context.containerName;
  struct Reader {
    std::string name, prefix;
  };
  std::vector<Reader> readers;
  {
    CqemCspJob job;
    if (!CqemSucceeded(job.Open(QEMJOB_JOB_GETSCINFO)) || !CqemSucceeded(job.Run(0))) return;
    for (DWORD n = 0; n < kMaxListed; ++n) {
      std::string name, atr, number;
      if (CqemSucceeded(job.GetText(QEMJOB_NP_SCT_NAME + n, name)) &&
          CqemSucceeded(job.GetText(QEMJOB_NP_SC_ATR + n, atr)) &&
          CqemSucceeded(job.GetText(QEMJOB_NP_SC_NAME + n, number)))
        readers.push_back({name, atr + ";" + number + ";"});
    }
  }
  for (const Reader& reader : readers) {
    if (context.logonContainer.compare(0, reader.prefix.size(), reader.prefix) != 0) continue;
    CqemCspJob job;
    if (!CqemSucceeded(job.Open(QEMJOB_JOB_GETSCINFO)) ||
        !CqemSucceeded(job.PutText(QEMJOB_NP_SCT_NAME, reader.name)) || !CqemSucceeded(job.Run(0)))
      return;
    for (DWORD m = 0; m < kMaxListed; ++m) {
      std::string container, der;
      if (CqemSucceeded(job.GetText(QEMJOB_NP_TOKEN_CONTAINER + m, container)) &&
          container == context.logonContainer && job.GetBase64(QEMJOB_NP_TOKEN_CERTIFICATE + m, der))
        context.certificateCache = der;
    }
    return;
  }
}

BOOL UniqueContainer(CqemCspContext& context, BYTE* data, DWORD* length) {
  if (context.InLogonProcess()) return Container(context, data, length);
  if (context.logonContainer.empty() && StartsWithNoCase(context.containerName, kTcos203Container))
    TakeNamedCardContainer(context);
  else if (context.logonContainer.empty() &&
           ((context.flags & CRYPT_NEWKEYSET) || context.containerName == "NKS"))
    ChooseCertificate(context);
  if (context.logonContainer.empty()) {
    *length = 0;
    return TRUE;
  }
  return GiveText(context.logonContainer, data, length);
}

}  // namespace

}  // namespace csp

using namespace csp;

CSP_API BOOL CPGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                            DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    const auto context = FindContext(hProv);
    if (!context) return Fail(NTE_BAD_UID);
    if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    DWORD number = 0;
    switch (dwParam) {
      case PP_ENUMALGS:
        return Enumerate(kAlgorithms, 0, context->algIndex, dwFlags, pbData, pdwDataLen);
      case PP_ENUMALGS_EX:
        return Enumerate(kAlgorithmsEx, 0, context->algExIndex, dwFlags, pbData, pdwDataLen);
      case PP_ENUMCONTAINERS:
        return EnumerateContainers(*context, dwFlags, pbData, pdwDataLen);
      case PP_IMPTYPE: number = kImplementationMixedRemovable; break;
      case PP_PROVTYPE: number = kProviderType; break;
      case PP_SIG_KEYSIZE_INC:
      case PP_KEYX_KEYSIZE_INC: number = kKeySizeIncrement; break;
      case PP_KEYSPEC: number = kKeySpecBoth; break;
      case PP_NAME: return GiveText(kProviderName, pbData, pdwDataLen);
      case PP_CONTAINER: return Container(*context, pbData, pdwDataLen);
      case PP_UNIQUE_CONTAINER: return UniqueContainer(*context, pbData, pdwDataLen);
      default:
        *pdwDataLen = 0;
        return Fail(static_cast<DWORD>(E_NOTIMPL));
    }
    return GiveBytes(&number, sizeof number, pbData, pdwDataLen);
  });
}

CSP_API BOOL CPSetProvParam(HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    const auto context = FindContext(hProv);
    if (!context) return Fail(NTE_BAD_UID);
    const std::string text = pbData ? reinterpret_cast<const char*>(pbData) : "";
    switch (dwParam) {
      case PP_ADMIN_PIN: context->adminPin = text; return TRUE;
      case PP_KEYEXCHANGE_PIN:
        context->logonPin = text;
        if (context->InLogonProcess()) ReaderAccess().logonPin = text;
        return TRUE;
      case PP_SIGNATURE_PIN: context->signaturePin = text; return TRUE;
      default: return Fail(static_cast<DWORD>(E_NOTIMPL));
    }
  });
}
