// qem2pfx: registers the soft token. The token-access module hands out the certificates of its
// PKCS#12 file one by one; each becomes a token entry (with key data when the module holds its
// key), and the file's one PIN becomes the "globale PIN". No command goes to the token.
#include <string>

#include "core/base/byte_string.h"
#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/cardapp_ids.h"

namespace {

constexpr WORD kSigning = 0xC0;        // digitalSignature, nonRepudiation
constexpr WORD kEncipherment = 0x20;   // keyEncipherment
constexpr WORD kAnyKeyUse = 0xE0;
constexpr const char* kPinKey = "PIN;";

// One item of the token-access module: lResult, and the bytes when the call answered.
LONG AskToken(CqemModule* tokens, DWORD id, DWORD token, CqemString& out) {
  out.Free();
  if (!tokens || !tokens->m_bLoaded) return 0;
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  const DWORD rc = tokens->GetData(static_cast<LONG>(id), platform::NumberVariant(token),
                                   kQemTokenModuleCallFlag, &value, &result);
  if (CqemHostAnswered(rc, result)) static_cast<void>(CqemVariantToBytes(value, out));
  VariantClear(&value);
  return result;
}

std::string Text(const CqemString& s) {
  return s.GetLength() ? std::string(s.GetText(), s.GetLength()) : std::string();
}

bool Uses(const CqemCertificate& certificate, WORD mask) {
  return certificate.HasKeyUsage(mask, 1) == QEM_S_OK;
}

void RegisterCertificate(const CqemCardRegistrar& registrar, const CqemString& image,
                         const std::string& prefix, const std::string& digest,
                         const std::string& container) {
  CqemCertificate certificate;
  if (certificate.m_der.SetBytes(image.GetData(), image.GetLength()) != 1 ||
      certificate.Decode() != 1)
    return;
  CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
  if (!job.IsOpen()) return;
  CqemString base64;
  if (base64.Base64Encode(certificate.m_der, nullptr, 0) < 1) return;
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, Text(base64)));
  if (!container.empty()) {
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, prefix + digest));
    static_cast<void>(job.Set(kQemKeyCertFileItem, digest));
    static_cast<void>(job.Set(kQemKeyPinsItem, kPinKey));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, kPinKey));
    const bool signs = Uses(certificate, kSigning), enciphers = Uses(certificate, kEncipherment);
    if (signs || enciphers)
      static_cast<void>(job.Set(kQemKeyKindItem, signs && enciphers ? 3 : signs ? 2 : 1));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, digest));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, digest));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_COMMAND, "0"));
  }
  if (!Uses(certificate, kAnyKeyUse)) static_cast<void>(job.Set(kQemKeyUsageItem, 0));
  static_cast<void>(job.Commit());
}

void RegisterPin(const CqemCardRegistrar& registrar) {
  static_cast<void>(CqemRegisterPin(
      registrar, {.format = 1,
                  .key = kPinKey,
                  .functions = 0x20,
                  .preparation = "00A4040C06D27600006601",
                  .referenceId = "1",
                  .reference = "00",
                  .displayName = qem::cardapp::PinNameText(qem::cardapp::PinName::kGlobal),
                  .useLimitCount = 3}));
}

// "PFX" in the ATR's first three bytes, letters in either case.
bool IsSoftToken(const std::string& atrHex) {
  CqemString atr;
  if (atr.FromHex(2, atrHex.c_str()) < 0 || atr.GetLength() < 3) return false;
  const BYTE* b = static_cast<const BYTE*>(atr.GetData());
  return (b[0] | 0x20) == 'p' && (b[1] | 0x20) == 'f' && (b[2] | 0x20) == 'x';
}

DWORD RegisterSoftToken(const CqemCardAppContext& context, const VARIANT& vValue, LONG*) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  LONG token = 0;
  const bool haveToken = registrar.GetNumber(QEMJOB_NP_TOKEN_HANDLE, token);
  std::string atr, cardId;
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_ATR, atr));
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, cardId));
  if (!IsSoftToken(atr)) return 0;

  // Without a token handle there is nobody to ask for certificates; the PIN still stands.
  const std::string prefix = atr + ";" + cardId + ";";
  for (LONG delivered = haveToken ? static_cast<LONG>(QEM_S_OK) : 0;
       delivered == static_cast<LONG>(QEM_S_OK);) {
    CqemString image, digest, container;
    delivered = AskToken(context.tokenInterface, QEMJOB_NP_TOKEN_CERTIFICATE,
                         static_cast<DWORD>(token), image);
    if (delivered == 0) break;
    static_cast<void>(AskToken(context.tokenInterface, QEMJOB_NP_PFX_KEYDIGEST,
                               static_cast<DWORD>(token), digest));
    // The soft token's setting of a delivered certificate is its key container's name.
    static_cast<void>(AskToken(context.tokenInterface, QEMJOB_NP_TOKEN_SETTING,
                               static_cast<DWORD>(token), container));
    RegisterCertificate(registrar, image, prefix, Text(digest), Text(container));
  }
  RegisterPin(registrar);
  return QEM_S_OK;
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2pfx.dll", RegisterSoftToken)
