// qem2pks: registers the PKS signature card (a TCOS card whose SigG application holds a
// signature and a deciphering key under one SigG PIN). It works on the kernel's token entries of
// the two certificate files: each is looked up on the card entry (read from the card when the
// entry has none yet) and its values are set in place. The card is claimed by the chip serial
// number's prefix alone; the SigG PIN is registered through a PIN job.
#include <string>
#include <string_view>

#include "core/base/result_codes.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/pin_registration.h"
#include "platform/contract/cardapp_ids.h"

namespace {

constexpr const char* kSelectSigG = "00A4040C06D27600006601";
constexpr const char* kSignatureFile = "00A4040C06D27600006601;00A4020C02C000";
constexpr const char* kDecipherFile = "00A4040C06D27600006601;00A4020C02C200";
constexpr std::string_view kCardIdPrefixes[] = {"894901728", "89490179928"};
constexpr const char* kSigGPin = "SIGG1;";
constexpr const char* kCardName = "TeleSec-PKS-Karte";
constexpr LONG kSignatureKind = 2;
constexpr LONG kDecipherKind = 1;
// The offer's answer for a claimed card: this module answers 1, not the suite's success code.
constexpr DWORD kClaimed = 1;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || prefix.empty()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// The token entry of the certificate file gets this module's values; a file that is neither on
// the card entry nor readable leaves nothing to set.
void SetKey(const CqemCardRegistrar& registrar, const char* path, LONG kind, bool decipher) {
  CqemCardEntryJob entry(registrar, kQemCardJobCertificateToken);
  if (!entry.IsOpen() || !CqemSucceeded(entry.SetForResult(kQemKeyCertFileItem, path)))
    return;
  static_cast<void>(entry.Set(kQemKeyKindItem, kind));
  static_cast<void>(entry.Set(kQemKeyPinsItem, kSigGPin));
  static_cast<void>(entry.Set(kQemKeyDefaultPinItem, kSigGPin));
  static_cast<void>(entry.Set(QEMJOB_NP_SIGN_MODE, "0"));
  if (decipher) static_cast<void>(entry.Set(QEMJOB_NP_DECIPHER_MODE, "1"));
}

void RegisterSigGPin(const CqemCardRegistrar& registrar) {
  static_cast<void>(CqemRegisterPin(
      registrar, {.key = kSigGPin,
                  .functions = 23,
                  .preparation = kSelectSigG,
                  .referenceId = "129",
                  .reference = "81",
                  .displayName = "SigG-PIN",
                  .verifyHeader = "00200081",
                  .useLimitCount = 3}));
}

DWORD RegisterPksCard(const CqemCardAppContext& context, const VARIANT& vValue, LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  LONG token = 0;
  if (!registrar.GetNumber(QEMJOB_NP_TOKEN_HANDLE, token)) {
    if (plResult) *plResult = static_cast<LONG>(QEM_E_MODULE_INCOMPLETE);
    return QEM_E_MODULE_INCOMPLETE;
  }
  std::string cardId;
  if (!registrar.GetText(QEMJOB_NP_SC_NAME, cardId)) return 0;
  bool ours = false;
  for (std::string_view prefix : kCardIdPrefixes) ours = ours || StartsWithNoCase(cardId, prefix);
  if (!ours) return 0;

  // Claimed whatever the lookups and the PIN job give.
  static_cast<void>(registrar.SetText(kQemCardApplicationText, kCardName));
  SetKey(registrar, kSignatureFile, kSignatureKind, false);
  SetKey(registrar, kDecipherFile, kDecipherKind, true);
  RegisterSigGPin(registrar);
  return kClaimed;  // *plResult carries only the incomplete module's code
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2pks.dll", RegisterPksCard)
