// qem2dgn1: registers the medisign signature cards of the E4 generation on the TCOS 2 card-OS
// module: the kernel's token entries of the three applications' certificates, looked up on the
// card entry and given their values in place, the card's names, and the global PIN (on the ZOD
// variant, recognised by its signature certificate's issuer, also one PIN per application).
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/cardapp/common/card_commands.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/offered_card.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

namespace {

// The index is the application number used throughout: 0 holds the signature key, 1 the
// authentication key, 2 the encryption key. The last digit of the identifier is one higher than
// the index.
constexpr const char* kSelect[] = {"00A4040C07D2760001270001", "00A4040C07D2760001270002",
                                   "00A4040C07D2760001270003"};
// The trailing semicolon is needed because PIN lists are built by plain concatenation, as in
// "GLOBAL0;AUTH1;".
constexpr const char* kGlobalPin = "GLOBAL0;";

bool SelectsExactly(CqemCardChannel& channel, std::string_view hex) {
  return qem::cardapp::SendHexApdu(channel, hex).Exact();
}

// The issuer name's DER bytes hold "ZOD".
bool IssuedByZod(const CqemCardEntryJob& entry) {
  // A missing certificate, bad Base64, a failed decode and an unreadable issuer name all answer
  // false, so such a card is handled as the ordinary variant with the global PIN alone.
  std::string base64;
  if (!entry.GetText(QEMJOB_NP_TOKEN_CERTIFICATE, base64)) return false;
  CqemString text, issuer;
  text.SetText(base64.c_str());
  CqemCertificate certificate;
  if (!CqemSucceeded(certificate.m_der.Base64Decode(text)) ||
      !CqemSucceeded(certificate.Decode()) || !CqemSucceeded(certificate.GetIssuerNameDer(issuer)))
    return false;
  // The view carries its length because DER may contain zero bytes. The search is case-sensitive
  // and covers the whole encoded name, whichever attribute holds the letters.
  return std::string_view(reinterpret_cast<const char*>(issuer.GetData()), issuer.GetLength())
             .find("ZOD") != std::string_view::npos;
}

// A null apdus selects the global PIN. The application PINs share reference 81 (129 in decimal)
// and differ in their preparation, the SELECT that makes the right application current.
void RegisterPin(const CqemCardRegistrar& registrar, const char* key, const char* apdus,
                 const std::string& name) {
  const bool global = apdus == nullptr;
  static_cast<void>(CqemRegisterPin(registrar, {.key = key,
                                                .functions = global ? 31 : 23,
                                                .puk = global ? "GLOBAL1;" : nullptr,
                                                .preparation = apdus,
                                                .referenceId = global ? "0" : "129",
                                                .reference = global ? "00" : "81",
                                                .displayName = name,
                                                .verifyHeader = global ? "00200000" : "00200081",
                                                .minLength = 6,
                                                .maxLength = 16,
                                                .useLimitCount = global ? 3 : 2}));
}

// The order matters: the signature certificate's entry is handled first because it settles zod,
// and both the later entries and the PIN registration choose their PINs by it.
DWORD RegisterE4Card(const CqemCardAppContext& context, const VARIANT& vValue, LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult, CqemOfferedCard::Names::Left)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  // A card without the first application leaves here, before a name or an entry is changed.
  if (!SelectsExactly(channel, kSelect[0])) return 0;

  std::string cardId;
  if (registrar.GetText(QEMJOB_NP_SC_NAME, cardId))
    static_cast<void>(registrar.SetText(kQemCardFolderNameItem, cardId));

  // Builds the text by which an entry is looked up: path(0, "C000") gives
  // "00A4040C07D2760001270001;00A4020C02C000". A change in its form would make the lookups miss.
  const auto path = [](int application, const char* fid) {
    return std::string(kSelect[application]) + ";00A4020C02" + fid;
  };
  // ZOD: the signature certificate's issuer; without that certificate the card has the global
  // PIN alone.
  bool zod = false;
  {
    // The braces end this entry's lifetime before the next one is opened. If the lookup fails, zod
    // stays false and the application text is not set.
    CqemCardEntryJob entry(registrar, kQemCardJobCertificateToken);
    if (entry.IsOpen() &&
        CqemSucceeded(entry.SetForResult(kQemKeyCertFileItem, path(0, "C000")))) {
      // Has to follow the successful lookup, as it reads the certificate from the entry that was
      // found.
      zod = IssuedByZod(entry);
      static_cast<void>(entry.Set(kQemKeyKindItem, 2));
      static_cast<void>(entry.Set(kQemKeyPinsItem, zod ? "SIGG1;" : kGlobalPin));
      static_cast<void>(entry.Set(kQemKeyDefaultPinItem, zod ? "SIGG1;" : kGlobalPin));
      static_cast<void>(entry.Set(QEMJOB_NP_SIGN_MODE, "0"));
      // Also on the ZOD card: after a PIN of another application, the key of the application
      // selected last would sign.
      static_cast<void>(entry.Set(QEMJOB_NP_PRECOMMANDS, kSelect[0]));
      static_cast<void>(
          registrar.SetText(kQemCardApplicationText, zod ? "medisign ZOD-Card" : "medisign Card"));
    }
  }
  {
    // The second certificate of the signature application gets kind 0 and nothing else: no PIN, no
    // mode and no SELECT.
    CqemCardEntryJob entry(registrar, kQemCardJobCertificateToken);
    if (entry.IsOpen() &&
        CqemSucceeded(entry.SetForResult(kQemKeyCertFileItem, path(0, "C00E"))))
      static_cast<void>(entry.Set(kQemKeyKindItem, 0));
  }
  // An application whose entry is not found is skipped, and the other one is still handled.
  for (int application : {1, 2}) {
    CqemCardEntryJob entry(registrar, kQemCardJobCertificateToken);
    if (!entry.IsOpen() ||
        !CqemSucceeded(entry.SetForResult(kQemKeyCertFileItem, path(application, "C000"))))
      continue;
    const char* own = application == 1 ? "AUTH1;" : "ENCR1;";
    static_cast<void>(entry.Set(kQemKeyKindItem, 2));
    // On the ZOD card the list holds the global PIN and the application's own, "GLOBAL0;ENCR1;"
    // for application 2, while the default is the own PIN alone. Otherwise both items name the
    // global PIN.
    static_cast<void>(
        entry.Set(kQemKeyPinsItem, zod ? std::string(kGlobalPin) + own : kGlobalPin));
    static_cast<void>(entry.Set(kQemKeyDefaultPinItem, zod ? own : kGlobalPin));
    static_cast<void>(entry.Set(QEMJOB_NP_SIGN_MODE, "1"));
    // Application 1 gets no decipher mode, so its key is set up for signing alone.
    if (application == 2) static_cast<void>(entry.Set(QEMJOB_NP_DECIPHER_MODE, "1"));
    static_cast<void>(entry.Set(QEMJOB_NP_PRECOMMANDS, kSelect[application]));
  }

  // These three keys are the ones written into the entries above when zod is true. The global PIN
  // follows for both variants.
  if (zod) {
    RegisterPin(registrar, "SIGG1;", kSelect[0], "SigG-PIN");
    RegisterPin(registrar, "AUTH1;", kSelect[1],
                qem::cardapp::PinNameText(qem::cardapp::PinName::kAuthenticationPin));
    RegisterPin(registrar, "ENCR1;", kSelect[2],
                qem::cardapp::PinNameText(qem::cardapp::PinName::kEncryptionPin));
  }
  RegisterPin(registrar, kGlobalPin, nullptr, qem::cardapp::GlobalPinName());
  return QEM_S_OK;
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dgn1.dll", RegisterE4Card)
