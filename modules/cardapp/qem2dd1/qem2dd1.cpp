// qem2dd1: registers the office identity cards (PKCS#15 token labels beginning "Office identity
// card") from the kernel's PKCS#15 view (the query job): the label (or, for the multicard's
// ATR, "Taveno multicard") as the card's name, one PIN per authentication object with the
// cards' reference rules, one token per certificate with its key's commands by key usage
// (the kernel's built-in types "5" and "6"), and the trusted and useful certificates as
// certificate-only tokens. No command goes to the card.
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/pkcs15_query_walker.h"
#include "modules/cardapp/qem2spk3/select_lists.h"
#include "platform/contract/cardapp_ids.h"

namespace {

using Walker = CqemPkcs15QueryWalker;

constexpr const char* kLabelPrefix = "Office identity card";
constexpr const char* kMulticardAtr = "3BFF1100FF80B1FE451F030068D276000028FF051E3180009000A6";
constexpr const char* kMulticardName = "Taveno multicard";
constexpr const char* kMseAuthenticate = "002241A405830380";
constexpr const char* kMseSign = "002241B605830380";
constexpr const char* kMseDecipher = "002241B805830380";
constexpr const char* kDecipher = "002A8086";
constexpr WORD kSigning = 0x80, kNonRepudiation = 0x40, kEncipherment = 0x20;

// The reference as the cards' rules have it: a PUK without one is 00, and the DS PIN's local
// reference 02 (6 of at most 8 digits stored) is 82.
std::string Reference(const std::string& label, const std::string& reference, LONG stored,
                      LONG maximum) {
  if (label == "PUK" && reference.empty()) return "00";
  if (label == "specific PIN for DS" && reference == "02" && stored == 6 && maximum == 8)
    return "82";
  return reference;
}

class Dd1Policy final : public CqemPkcs15Policy {
 public:
  Dd1Policy(std::string atr, std::string cardId)
      : m_atr(std::move(atr)), m_cardId(std::move(cardId)), m_multicard(m_atr == kMulticardAtr) {}

  void Pin(const CqemCardRegistrar& registrar, const CqemPkcs15Pin& pin) override {
    const std::string key = pin.id + ";";
    const std::string reference =
        Reference(pin.label, pin.reference, pin.storedLength, pin.maxLength);
    const std::string puk = pin.unblockId + ";";
    const std::string preparation = qem::spk3::PinSelectList(pin.path);
    CqemPinRegistration registration;
    if (pin.type != -1) registration.format = pin.type;
    registration.key = key;
    registration.functions = pin.unblockId.empty() && pin.label == "PUK" ? 5 : 7;
    if (!pin.unblockId.empty()) registration.puk = puk.c_str();
    registration.preparation = preparation.c_str();
    registration.referenceId = Walker::DsPinReferenceId(reference);
    registration.reference = reference.c_str();
    registration.displayName = pin.label;
    registration.minLength = pin.minLength;
    registration.length = pin.storedLength;
    registration.maxLength = pin.maxLength;
    registration.padding = pin.padChar;
    // A basic PIN, and every PIN of the multicard, has no use limits.
    if (pin.label == "basic" || m_multicard) registration.useLimitCount = 3;
    static_cast<void>(CqemRegisterPin(registrar, registration));
  }

  void Key(const CqemCardEntryJob& job, const CqemPkcs15Certificate& entry) override {
    if (!entry.hasKey || entry.path.empty()) return;
    const std::string list = qem::spk3::CertificateSelectList(entry.path);
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, m_atr + ";" + m_cardId + ";" + list));
    const CqemCertificate& certificate = entry.certificate;
    if (!Walker::Uses(certificate, kSigning | kNonRepudiation | kEncipherment)) return;
    static_cast<void>(job.Set(kQemKeyPinsItem, entry.keyAuthId + ";"));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, entry.keyAuthId + ";"));
    // The key's PIN object as the rules have it; one that cannot be selected has no reference.
    const std::string pinReference =
        entry.hasAuthObject ? Reference(entry.auth.label, entry.auth.reference,
                                        entry.auth.storedLength, entry.auth.maxLength)
                            : std::string();
    if (!pinReference.empty() && pinReference[0] == '0')
      static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, list));
    static_cast<void>(job.Set(kQemKeyCertFileItem, list));
    const std::string n = entry.keyReference + "00";
    const bool signs = Walker::Uses(certificate, kSigning),
               binds = Walker::Uses(certificate, kNonRepudiation),
               enciphers = Walker::Uses(certificate, kEncipherment);
    if ((signs || binds) && enciphers) {
      static_cast<void>(job.Set(kQemKeyKindItem, 3));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "6"));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, kMseAuthenticate + n));
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, kMseDecipher + n));
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_COMMAND, kDecipher));
    } else if (binds) {
      static_cast<void>(job.Set(kQemKeyKindItem, 2));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "5"));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, kMseSign + n));
    } else if (signs) {
      static_cast<void>(job.Set(kQemKeyKindItem, 2));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "6"));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, kMseAuthenticate + n));
    } else {
      static_cast<void>(job.Set(kQemKeyKindItem, 1));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, kMseSign + n));
    }
  }

 private:
  std::string m_atr, m_cardId;
  bool m_multicard;
};

DWORD RegisterOfficeCard(const CqemCardAppContext& context, const VARIANT& vValue,
                         LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  const auto answer = [&](DWORD value) {
    if (plResult) *plResult = static_cast<LONG>(value);
    return value;
  };
  std::string atr, cardId, label;
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_ATR, atr));
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, cardId));
  if (!registrar.GetText(kQemCardP15Label, label) ||
      !Walker::StartsWithNoCase(label, kLabelPrefix))
    return answer(0);

  static_cast<void>(registrar.SetText(kQemCardApplicationText, atr == kMulticardAtr ? kMulticardName : label));
  const CqemCardEntryJob query(registrar, kQemCardJobCardData);
  if (query.IsOpen()) {
    Dd1Policy policy(atr, cardId);
    Walker::Walk(registrar, query, policy);
  }
  return answer(QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dd1.dll", RegisterOfficeCard)
