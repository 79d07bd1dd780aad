// qem2ds1: registers the Quorel signature card on STARCOS 2.3 from the kernel's PKCS#15 view
// (the query job): the token label as the card's name, one PIN per authentication object, one
// token per certificate with its key's commands by the certificate's key usage, and the trusted
// and useful certificates as certificate-only tokens. No command goes to the card.
#include <string>

#include "core/base/result_codes.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/pkcs15_query_walker.h"
#include "modules/cardapp/common/user_language.h"
#include "platform/contract/cardapp_ids.h"

namespace {

using Walker = CqemPkcs15QueryWalker;

// Accepts a card by its card-OS module and PKCS#15 label, then turns the kernel's view of it into
// entries. RegisterQuorelCard sets the label as the card's name, opens the query job and passes it
// to the walker with a Ds1Policy. The policy's Pin registers a PIN itself, while Key fills a job
// it is given and leaves the commit to its caller. The policy keeps the ATR, card id and label
// flag because Key needs them for its entries.
constexpr const char* kLabels[] = {"Quorel Signature Card", "RMA", "LRAA", "SECUDE"};
constexpr const char* kFlaggedLabel = "Quorel Signature Card";
constexpr const char* kSelectPkcs15 = "00A4040C0CA000000063504B43532D3135";
// Bits of the first key usage byte in an X.509 certificate: digitalSignature, nonRepudiation and
// keyEncipherment.
constexpr WORD kSigning = 0x80, kNonRepudiation = 0x40, kEncipherment = 0x20;
constexpr LONG kQuorelKeyFlags = 0x31100;
constexpr LONG kQualifiedFlags = 3;
// INTERNAL AUTHENTICATE: this card signs with it in the three signing branches of Key.
constexpr const char* kAuthenticate = "00881000";
constexpr const char* kDecipher = "002A8086";

class Ds1Policy final : public CqemPkcs15Policy {
 public:
  Ds1Policy(std::string atr, std::string cardId, bool flagged)
      : m_atr(std::move(atr)), m_cardId(std::move(cardId)), m_flagged(flagged) {}

  void Pin(const CqemCardRegistrar& registrar, const CqemPkcs15Pin& pin) override {
    // Key names its PIN as keyAuthId plus ';', the same form, so a token and its PIN meet by this
    // text.
    const std::string key = pin.id + ";";
    const std::string puk = pin.unblockId + ";";
    // The two standard labels are replaced by a display name; another label is shown as the card
    // has it.
    const std::string name = pin.label == "User Pin"
                                 ? qem::cardapp::PinNameText(qem::cardapp::PinName::kSignature)
                             : pin.label == "SO Pin" ? "PUK"
                                                     : pin.label;
    CqemPinRegistration registration;
    registration.key = key;
    // An unblocking id adds bit 8 to the functions (7 becomes 15) and brings the PUK key with it.
    // Without an id, puk would be a bare ';' and is left unset.
    registration.functions = pin.unblockId.empty() ? 7 : 15;
    if (!pin.unblockId.empty()) registration.puk = puk.c_str();
    registration.preparation = kSelectPkcs15;
    registration.referenceId = Walker::DsPinReferenceId(pin.reference);
    registration.reference = pin.reference.c_str();
    registration.displayName = name;
    registration.minLength = pin.minLength;
    registration.length = pin.storedLength;
    registration.maxLength = pin.maxLength;
    static_cast<void>(CqemRegisterPin(registrar, registration));
  }

  void Key(const CqemCardEntryJob& job, const CqemPkcs15Certificate& entry) override {
    // Without a key, or without a path to name its container, the token keeps its
    // certificate only.
    if (!entry.hasKey || entry.path.empty()) return;
    const std::string file = kSelectPkcs15 + (";" + entry.path);
    // Set before the usage test, so a certificate with none of the three usages still gets its
    // container, but no PIN or key command.
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, m_atr + ";" + m_cardId + ";" + file));
    const CqemCertificate& certificate = entry.certificate;
    if (!Walker::Uses(certificate, kSigning | kNonRepudiation | kEncipherment)) return;
    // Has to be one byte as two hex digits: the templates below fix the lengths, as in 06 for 84
    // 01 k 80 01 02.
    const std::string& k = entry.keyReference;
    static_cast<void>(job.Set(kQemKeyPinsItem, entry.keyAuthId + ";"));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, entry.keyAuthId + ";"));
    static_cast<void>(job.Set(kQemKeyCertFileItem, file));
    const bool signs = Walker::Uses(certificate, kSigning),
               binds = Walker::Uses(certificate, kNonRepudiation),
               enciphers = Walker::Uses(certificate, kEncipherment);
    // The order of the tests decides mixed usages: 0xA0 (signing and encipherment) lands here,
    // 0xC0 (signing and non-repudiation) in the next branch, 0x80 alone in the third, 0x20 alone
    // in the last.
    if ((signs || binds) && enciphers) {
      static_cast<void>(job.Set(kQemKeyKindItem, 3));
      // The flags depend on the card's label; of the four accepted prefixes just kFlaggedLabel
      // leads to them.
      if (m_flagged) static_cast<void>(job.Set(kQemKeyUsageItem, kQuorelKeyFlags));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, "002241A4068401" + k + "800102"));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_COMMAND, kAuthenticate));
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, "002241B8068401" + k + "800102"));
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_COMMAND, kDecipher));
    } else if (binds) {
      static_cast<void>(job.Set(kQemKeyKindItem, 2));
      // Set for non-repudiation without encipherment, also when the signing bit is present.
      static_cast<void>(job.Set(kQemKeyUsageItem, kQualifiedFlags));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, "002241A4068401" + k + "800102"));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_COMMAND, kAuthenticate));
    } else if (signs) {
      static_cast<void>(job.Set(kQemKeyKindItem, 2));
      // Same two data objects as above, with the algorithm reference before the key reference; the
      // length stays 06.
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, "002241A4068001028401" + k));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_COMMAND, kAuthenticate));
    } else {
      static_cast<void>(job.Set(kQemKeyKindItem, 1));
      // The key reference stands alone here, so the length is 03.
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, "002281B8038401" + k));
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_COMMAND, kDecipher));
    }
  }

 private:
  std::string m_atr, m_cardId;
  bool m_flagged;
};

DWORD RegisterQuorelCard(const CqemCardAppContext& context, const VARIANT& vValue,
                         LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  const auto answer = [&](DWORD value) {
    if (plResult) *plResult = static_cast<LONG>(value);
    return value;
  };
  // A mismatch answers 0 before anything is written to the card's data.
  if (registrar.CardOsModuleName() != context.row->cardOsModule) return answer(0);
  std::string atr, cardId, label;
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_ATR, atr));
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, cardId));
  // The label is required to recognise the card, whereas a missing ATR or card id is tolerated.
  if (!registrar.GetText(kQemCardP15Label, label)) return answer(0);
  bool ours = false;
  // A prefix match without regard to case: "secude test" passes, "My SECUDE" does not.
  for (const char* prefix : kLabels) ours = ours || Walker::StartsWithNoCase(label, prefix);
  if (!ours) return answer(0);

  static_cast<void>(registrar.SetText(kQemCardApplicationText, label));
  const CqemCardEntryJob query(registrar, kQemCardJobCardData);
  // If the query job does not open, the card keeps its name, gets no PINs or tokens and is still
  // accepted.
  if (query.IsOpen()) {
    Ds1Policy policy(atr, cardId, Walker::StartsWithNoCase(label, kFlaggedLabel));
    Walker::Walk(registrar, query, policy);
  }
  return answer(QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2ds1.dll", RegisterQuorelCard)
