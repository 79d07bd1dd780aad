// qem2dnpa: registers the identity card's signature key, its signature PIN and the card access
// number. It sends no command of its own: qem1dnpa opened the card with PACE and hands over the
// certificate it read from C001 and the CAN it holds, as items 1 and 2 of its own GetData.
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_token.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/offered_card.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/cardapp_ids.h"
#include "platform/os/text.h"

namespace {

// Registers an identity card from what the card-OS module already holds. RegisterIdentityCard
// opens the offered card, finds the module by the number in the card's data and asks it for the
// certificate as Base64 text. A certificate that decodes leads to the signature PIN, the key entry
// and then the CAN; without one nothing is registered, yet the card is still accepted with
// QEM_S_OK. The PIN and the key entry are tied together by the shared text kSignaturePin.
constexpr DWORD kItemCertificate = 1, kItemCan = 2;  // qem1dnpa's items
constexpr LONG kHostCall = 0x40000000;
constexpr const char* kSignaturePin = "PIN.QES;";
// Two SELECT commands joined by ';': the application by its ten-byte name, then file C001 in it.
constexpr const char* kCertificateFile = "00A4040C0AA000000167455349474E;00A4020C02C001";
// MSE SET for the signature template B6 with three data bytes: 84 01 84, a key reference of one
// byte, 84.
constexpr const char* kMseSign = "002241B603840184";
constexpr LONG kSha256 = 1216;

DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// An item of the card-OS module as text; false when it did not answer.
bool AskCardOs(CqemModule* os, DWORD item, LONG token, std::string& out) {
  // Emptied first, so a false return leaves no text from an earlier question.
  out.clear();
  if (!os || !os->m_bLoaded || !os->GetData) return false;
  VARIANT id, value;
  VariantInit(&id);
  VariantInit(&value);
  id.vt = VT_I4;
  id.lVal = token;
  LONG result = 0;
  const DWORD rc = os->GetData(static_cast<LONG>(item), id, kHostCall, &value, &result);
  // A successful call with a value of another type counts as no answer, since only a BSTR may be
  // read as text.
  const bool answered = CqemHostAnswered(rc, result) && value.vt == VT_BSTR;
  // A null BSTR is a valid empty string: the function then returns true with empty text, which
  // Decode rejects.
  if (answered && value.bstrVal)
    out = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  // Frees the string the module returned, on the failure path too, and must follow the conversion
  // that reads it. The id holds a plain number and needs no clearing.
  VariantClear(&value);
  return answered;
}

// Takes out line breaks, turns the Base64 text into DER and decodes that into the caller's
// certificate. Empty text, bad Base64 and a zero-length result give false.
bool Decode(const std::string& base64, CqemCertificate& certificate) {
  std::string clean;
  for (char c : base64)
    if (c != '\r' && c != '\n') clean.push_back(c);
  CqemString text, der;
  text.SetText(clean.c_str());
  if (clean.empty() || !CqemSucceeded(der.Base64Decode(text)) || !der.GetLength())
    return false;
  return certificate.m_der.SetBytes(der.GetData(), der.GetLength()) == 1 &&
         certificate.Decode() == 1;
}

void RegisterSignaturePin(const CqemCardRegistrar& registrar) {
  static_cast<void>(CqemRegisterPin(
      registrar, {.format = 1,
                  .key = kSignaturePin,
                  .functions = 5,
                  .reference = "81",
                  .displayName = qem::cardapp::PinNameText(qem::cardapp::PinName::kSignature),
                  .minLength = 6,
                  .maxLength = 8}));
}

void RegisterSignatureKey(const CqemCardRegistrar& registrar, const CqemCertificate& certificate,
                          const std::string& atr, const std::string& cardId) {
  CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
  if (!job.IsOpen()) return;
  CqemString base64;
  // Encoding failure leaves before Commit, so no half-filled entry is committed.
  if (base64.Base64Encode(certificate.m_der, nullptr, 0) < 1) return;
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, std::string(base64.GetText(), base64.GetLength())));
  static_cast<void>(job.Set(kQemKeyPinsItem, kSignaturePin));
  static_cast<void>(job.Set(kQemKeyDefaultPinItem, kSignaturePin));
  static_cast<void>(job.Set(kQemKeyCertFileItem, kCertificateFile));
  static_cast<void>(job.Set(kQemKeyKindItem, 2));
  // The path has a ';' of its own, so the container reads atr;cardId;SELECT application;SELECT
  // file.
  static_cast<void>(
      job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + kCertificateFile));
  static_cast<void>(job.Set(kQemKeyDigestItem, kSha256));
  static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, kMseSign));
  static_cast<void>(job.Commit());
}

// The CAN's digits themselves go in as the reference, where the signature PIN has the fixed "81".
void RegisterCan(const CqemCardRegistrar& registrar, const std::string& can) {
  static_cast<void>(CqemRegisterPin(
      registrar, {.key = "CAN;",
                  .functions = 0,
                  .reference = can.c_str(),
                  .displayName = "CAN",
                  .minLength = 6,
                  .maxLength = 6}));
}

DWORD RegisterIdentityCard(const CqemCardAppContext& context, const VARIANT& vValue,
                           LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  // Open receives plResult itself, so a refusal returns without going through Answer.
  if (!card.Open(plResult)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  const std::string& atr = card.Atr();
  const std::string& cardId = card.CardId();
  const LONG token = static_cast<LONG>(card.Channel().Token());
  LONG binder = 0;
  // With no module number os stays null; AskCardOs answers false for it and the card is accepted
  // without entries.
  CqemModule* os = registrar.GetNumber(QEMJOB_NP_CARD_OSMODULE, binder)
                       ? CqemFindModule(static_cast<DWORD>(binder))
                       : nullptr;

  // Every card of qem1dnpa is accepted, also one whose certificate it has not read.
  std::string text;
  CqemCertificate certificate;
  if (!AskCardOs(os, kItemCertificate, token, text) || !Decode(text, certificate))
    return Answer(plResult, QEM_S_OK);
  RegisterSignaturePin(registrar);
  RegisterSignatureKey(registrar, certificate, atr, cardId);
  std::string can;
  if (AskCardOs(os, kItemCan, token, can)) RegisterCan(registrar, can);
  // Must come after RegisterCan, which reads these digits. If the module gave no CAN the string is
  // empty and nothing is overwritten.
  std::fill(can.begin(), can.end(), '\0');
  return Answer(plResult, QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dnpa.dll", RegisterIdentityCard)
