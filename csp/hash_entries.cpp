// The hash entry points and CPSignHash: hashes of the provider, and signatures made on the card
// through the kernel's signing jobs.
#include <algorithm>
#include <cstring>
#include <string>

#include "csp/card_search.h"
#include "csp/csp_certificate.h"
#include "csp/csp_entry.h"
#include "csp/csp_hash.h"
#include "csp/csp_ids.h"
#include "csp/direct_sign.h"
#include "csp/kernel_road.h"
#include "csp/reader_access.h"
#include "csp/store_search.h"
#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "platform/automation/owned_variant.h"
#include "platform/certstore/provider_interface.h"
#include "platform/suite/lang/language_module.h"
#include "platform/ui/qt/message_box.h"

namespace csp {

namespace {

std::shared_ptr<CqemCspHash> FindHash(ULONG_PTR handle) {
  if (handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
  return platform::HandleGet<CqemCspHash>(static_cast<DWORD>(handle));
}

constexpr DWORD kOptionLanguage = 2;

// Text number in the language the kernel's settings name, from the kernel's language modules
// beside the provider; the built-in German when none holds it. The options client is the call's
// own: a process-wide one would hold the options server for the life of the host process.
std::string ShownText(UINT number, const char* german) {
  CqemOptionsClient options;
  CqemString code;
  std::string language;
  if (CqemSucceeded(options.GetString(kOptionLanguage, code)) && code.GetText())
    language.assign(code.GetText(), code.GetLength());
  const platform::LanguageModule texts(
      platform::LibraryFolderOf(reinterpret_cast<const void*>(&ShownText)), language, "SEMk");
  const std::string text = texts.Text(number);
  return text.empty() ? std::string(german) : text;
}

// The key container the signing job names: a logon container whose key file is replaced by the
// key reference behind it, or the context's own name.
std::string SigningContainer(const CqemCspContext& context) {
  const auto withKeyReference = [](std::string name) {
    if (name.size() < 4) return name;
    const std::string file = name.substr(name.size() - 4);
    const char* reference = nullptr;
    if (file == "4331" || file == "4332") reference = "C000";
    else if (file == "4371" || file == "4372") reference = "C100";
    else if (file == "43B1" || file == "43B2") reference = "C200";
    if (reference) name.replace(name.size() - 4, 4, reference);
    return name;
  };
  if (context.flags & CRYPT_NEWKEYSET) return withKeyReference(context.logonContainer);
  if (context.containerName.find('-') != std::string::npos) return context.logonContainer;
  if (context.containerName == "NKS") return withKeyReference(context.logonContainer);
  return context.containerName;
}

// Asks for the card until it is there; false when the user cancels. Cancel is the default
// button, so a process without a screen or script ends rather than asking for ever.
bool WaitForCard(IqemJob* jobObject, const std::string& cardNumber) {
  std::string prompt =
      ShownText(10021, "Bitte stecken Sie die Karte mit der Nummer %1 in einen Kartenleser!");
  if (const std::size_t at = prompt.find("%1"); at != std::string::npos)
    prompt.replace(at, 2, cardNumber);
  while (!CardSearch().Finds(jobObject, cardNumber))
    if (MessageBoxA(nullptr, prompt.c_str(), kProviderName,
                    MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_TOPMOST) != IDRETRY)
      return false;
  return true;
}

// Attempts when the kernel answers that the cards moved between the search and the signature;
// a reader whose card comes and goes would otherwise hold the caller here.
constexpr int kSignAttempts = 3;

// One signing job on the job object; stamp (when not empty) is the card-change stamp the card
// was found under, which the kernel checks before it signs. The job's status; the signature's
// bytes as the card gave them.
DWORD SignOnce(CqemCspJob& job, CqemCspContext& context, const CqemCspHash& hash,
               const std::string& stamp, std::string& value) {
  value.clear();
  const bool authentication = hash.Algorithm() == CALG_SSL3_SHAMD5;
  DWORD status = job.Open(authentication ? QEMJOB_JOB_SIGNDIGEST_AUTH : QEMJOB_JOB_SIGN_DIGEST, false);
  const auto put = [&](auto&& step) {
    if (CqemSucceeded(status)) status = step();
  };
  put([&] {
    return job.PutNumber(QEMJOB_NP_WNDPARENT,
                         static_cast<LONG>(reinterpret_cast<ULONG_PTR>(context.parentWindow)));
  });
  put([&] { return job.Challenge(); });
  if (!stamp.empty()) put([&] { return job.PutText(kQemCardListStampItem, stamp); });
  put([&] { return job.PutText(kQemCaptionFallbackItem, kProviderName); });
  put([&] { return job.PutText(QEMJOB_NP_TOKEN_CONTAINER, SigningContainer(context)); });
  put([&] { return job.PutText(QEMJOB_NP_INPUTDATA, Base64Encode(hash.DigestInfo())); });
  put([&] { return job.PutNumber(QEMJOB_NP_SIGNATUREFORMAT, kSignatureFormatRaw); });
  put([&] { return job.PutText(QEMJOB_NP_INPUTFILENAME, ""); });
  if (authentication) put([&] { return job.PutText(QEMJOB_NP_JOB_SESSION, context.sessionId); });
  put([&] { return job.Run(authentication ? kDoJobSignDigestAuth : kDoJobSignDigest); });
  if (CqemSucceeded(status) && !job.GetBase64(QEMJOB_NP_OUTPUTDATA, value)) status = 0;
  std::string reader;
  if (CqemSucceeded(status) && CqemSucceeded(job.GetText(QEMJOB_NP_READERNAME, reader)) &&
      !reader.empty())
    context.readerContainer = "\\\\.\\" + reader + "\\";
  job.Close();
  return status;
}

BOOL SignThroughKernel(CqemCspContext& context, CqemCspHash& hash, BYTE* signature,
                       DWORD* length) {
  CqemCspJob job;
  if (!job.Create()) {
    if (!(context.flags & CRYPT_SILENT))
      (void)MessageBoxA(
          nullptr,
          ShownText(10020, "Die Signaturkomponente konnte nicht initialisiert werden!").c_str(),
          kProviderName, MB_OK | MB_TOPMOST);
    *length = 0;
    return Fail(NTE_FAIL);
  }
  // The card is checked on every signature: by the signing job itself while the kept listing
  // holds it under the kernel's current stamp, else by a search first. One job object for both:
  // one road to the kernel host.
  const std::string number = context.CardNumber();
  DWORD status = 0;
  std::string value;
  for (int attempt = 0; attempt < kSignAttempts; ++attempt) {
    std::string stamp = CardSearch().StampHolding(number);
    if (stamp.empty()) {
      if (!WaitForCard(job.Job(), number)) {
        *length = 0;
        return Fail(NTE_NO_KEY);
      }
      stamp = CardSearch().StampHolding(number);
    }
    status = SignOnce(job, context, hash, stamp, value);
    if (status != kQemCardListMoved) break;
    CardSearch().Forget();
  }
  if (!CqemSucceeded(status) || value.empty()) {
    *length = 0;
    // A container of a CA certificate has no private key: the caller learns that, not a bare
    // failure. (Looked up only after a failure, so a signature costs no listing.)
    CqemCspCertificate certificate;
    if (KernelCertificateOf(SigningContainer(context), certificate) && certificate.IsAuthority())
      return Fail(NTE_NO_KEY);
    return Fail(NTE_FAIL);
  }
  // The caller's buffer bounds what is written.
  if (*length < value.size()) {
    *length = static_cast<DWORD>(value.size());
    return Fail(ERROR_MORE_DATA);
  }
  std::reverse_copy(value.begin(), value.end(), signature);
  *length = static_cast<DWORD>(value.size());
  return TRUE;
}

}  // namespace

}  // namespace csp

using namespace csp;

CSP_API BOOL CPCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                          HCRYPTHASH* phHash) {
  return Entry(__func__, [&]() -> BOOL {
    if (!phHash) return Fail(ERROR_INVALID_PARAMETER);
    *phHash = 0;
    if (const DWORD refusal = CqemCspHash::Refusal(Algid)) return Fail(refusal);
    *phHash = platform::HandleInsert(std::make_shared<CqemCspHash>(Algid));
    return TRUE;
  });
}

CSP_API BOOL CPHashData(HCRYPTPROV hProv, HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen,
                        DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    const auto hash = FindHash(hHash);
    if (!hash) return Fail(NTE_BAD_HASH);
    if (!pbData && dwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD fed = hash->Feed(pbData, dwDataLen);
    return fed == TRUE ? TRUE : Fail(fed);
  });
}

CSP_API BOOL CPHashSessionKey(HCRYPTPROV hProv, HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL { return Fail(static_cast<DWORD>(E_NOTIMPL)); });
}

CSP_API BOOL CPDestroyHash(HCRYPTPROV hProv, HCRYPTHASH hHash) {
  return Entry(__func__, [&]() -> BOOL {
    if (!hHash) return Fail(ERROR_INVALID_PARAMETER);
    if (!FindHash(hHash)) return Fail(NTE_BAD_HASH);
    (void)platform::HandleErase(static_cast<DWORD>(hHash));
    return TRUE;
  });
}

CSP_API BOOL CPSetHashParam(HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData,
                            DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    const auto hash = FindHash(hHash);
    if (!hash) return Fail(NTE_BAD_HASH);
    if (dwParam != HP_HASHVAL) return Fail(static_cast<DWORD>(E_NOTIMPL));
    if (!pbData) return Fail(ERROR_INVALID_PARAMETER);
    hash->SetValue(pbData);
    return TRUE;
  });
}

CSP_API BOOL CPGetHashParam(HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData,
                            DWORD* pdwDataLen, DWORD dwFlags) {
  return Entry(__func__, [&]() -> BOOL {
    if (!pdwDataLen) return Fail(static_cast<DWORD>(E_POINTER));
    const auto hash = FindHash(hHash);
    if (!hash) return Fail(NTE_BAD_HASH);
    if (dwParam != HP_HASHVAL) {
      *pdwDataLen = 0;
      return Fail(static_cast<DWORD>(E_NOTIMPL));
    }
    hash->Finalize();
    return GiveBytes(hash->Value().data(), static_cast<DWORD>(hash->Value().size()), pbData,
                     pdwDataLen);
  });
}

CSP_API BOOL CPSignHash(HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwKeySpec,
                        LPCWSTR szDescription, DWORD dwFlags, BYTE* pbSignature,
                        DWORD* pdwSigLen) {
  return Entry(__func__, [&]() -> BOOL {
    const auto context = FindContext(hProv);
    if (!context) return Fail(NTE_BAD_UID);
    if (!pdwSigLen) return Fail(ERROR_INVALID_PARAMETER);
    const auto hash = FindHash(hHash);
    if (!hash) return Fail(NTE_BAD_HASH);
    hash->Finalize();
    if (!pbSignature) {
      // The size from the container's certificate in the user's store, else 256.
      std::string der;
      CqemCspCertificate certificate;
      if (FindCertificateByContainer("My", context->containerName, der) && certificate.Parse(der) &&
          !certificate.Modulus().empty())
        *pdwSigLen = static_cast<DWORD>(certificate.Modulus().size());
      else
        *pdwSigLen = 256;
      return TRUE;
    }
    if (hash->DigestInfo().empty()) {
      *pdwSigLen = 0;  // nothing the card could sign
      return Fail(NTE_FAIL);
    }
    if (context->InLogonProcess()) {
      std::string value;
      DWORD error = 0;
      if (!SignOnCard(*context, ReaderAccess(), hash->DigestInfo(), value, error)) {
        *pdwSigLen = 0;
        return Fail(error);
      }
      if (*pdwSigLen < value.size()) {
        *pdwSigLen = static_cast<DWORD>(value.size());
        return Fail(ERROR_MORE_DATA);
      }
      std::reverse_copy(value.begin(), value.end(), pbSignature);
      *pdwSigLen = static_cast<DWORD>(value.size());
      return TRUE;
    }
    return SignThroughKernel(*context, *hash, pbSignature, pdwSigLen);
  });
}
