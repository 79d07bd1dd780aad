// qem2degk: registers the health insurance card on qem1degk: the qualified signature key of
// the SigG application and the two keys of the ESIGN application, read by short file id in
// pages, and the card's three PINs. It sets no card name: the kernel takes the module's text.
#include <iterator>
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/ident/suite_ids.h"
#include "modules/cardapp/common/card_commands.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/health_card_files.h"
#include "modules/cardapp/common/offered_card.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

using qem::cardapp::SendHexApdu;

namespace {

// In these SELECT texts the byte after 0C counts the identifier bytes that follow: 06 here, 0F in
// the longer ESIGN form. That count has to change together with the identifier.
constexpr const char* kSelectSigG = "00A4040C06D27600006601";
constexpr const char* kSelectEsignLong = "00A4040C0FE828BD080FA000000167455349474E";
constexpr const char* kSelectHealthCare = "00A4040C06D27600000102";
// The reply to the info file read is compared with this size for equality, so 22 or 24 bytes both
// leave shortInfo false.
constexpr std::size_t kShortTokenInfo = 23;

// The order of the entries is part of the logic: the table goes to AtrRank and the caller compares
// the resulting rank with 3. Moving or inserting an entry can therefore change which digest and
// key command a card gets.
constexpr const char* kAtrs[] = {
    "3B9F1881B1FE451F0700640412B03331B17396219B059000AF",
    "3BDE18FF81B1FE451F03006304010031BE739E219300900088",
    "3B9F9681B1FE451F070064051EB20731B1739621DB0590005A",
    "3BDF96FF81B1FE451F0300640405110031BE739E2153009000D5",
    "3BDF96FF81B1FE451F0300640405060031BE739E2153009000C2",
};

// The loop variable is unsigned, so the shift yields an index from 0 to 15 even for bytes from
// 0x80 up. The byte 0x3B becomes "3B".
std::string UpperHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

// The certificate of the short file (its first DER element, as files are padded), as Base64.
bool ShortFileCertificate(CqemCardChannel& channel, BYTE shortId, std::string& base64) {
  // On failure the caller's base64 stays untouched, as it is assigned in the last step. The caller
  // reuses one string for three keys, so it has to test the result before using the text.
  std::string bytes;
  if (!qem::cardapp::ReadShortFilePages(channel, shortId, bytes)) return false;
  const std::string der = qem::cardapp::FirstDerElement(bytes);
  CqemCertificate certificate;
  CqemString text;
  // Decoding comes before encoding, so bytes that are no certificate are turned down here and do
  // not reach a key entry. The text is encoded from the cut element, without the padding.
  if (!CqemSucceeded(certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size()))) ||
      !CqemSucceeded(certificate.Decode()) ||
      !CqemSucceeded(text.Base64Encode(certificate.m_der, nullptr, 0)))
    return false;
  base64.assign(text.GetText(), text.GetLength());
  return true;
}

// Holds the registrar by reference, so it must not outlive the opened card. The ATR and card
// identifier are filled in after construction and have to be there before Register, which builds
// the container name from them.
struct Offer {
  const CqemCardRegistrar& registrar;
  std::string atr, cardId;

  // Token 1 is the SigG signature key, 2 the ESIGN deciphering key and 3 the ESIGN signing key.
  // The flag newer matters for token 1 alone, shortInfo for token 3 alone.
  void Register(const std::string& base64, int token, bool newer, bool shortInfo) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    const char* pins = token == 1 ? "SIGG1;" : "PIN.home;";
    const char* certFile = token == 1 ? "00B0900000" : token == 2 ? "00B0810000" : "00B0820000";
    // The certificate is the one value the entry cannot do without: if it is refused, the method
    // returns before Commit. Results of the later items are ignored, so a refused item does not
    // stop the registration.
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, base64))) return;
    static_cast<void>(job.Set(kQemKeyPinsItem, pins));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, pins));
    static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
    static_cast<void>(job.Set(kQemKeyKindItem, token == 2 ? 3 : 2));
    // The file text ends the container name and keeps the three keys of one card apart; token 1
    // gives "<ATR>;<card id>;00B0900000".
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + certFile));
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, token == 1 ? kSelectSigG : kQemSelectEsign));
    if (token == 1) {
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "2"));
      static_cast<void>(
          job.Set(kQemKeyDigestItem, newer ? kQemIdSha256 : kQemIdSha1));
      // Both texts name key 84 and differ in the last byte, the algorithm: 42 goes with SHA-256,
      // 12 with SHA-1. The digest item above is chosen by the same flag, and the two choices must
      // stay in step.
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS,
                                newer ? "002241B606840184800142" : "002241B606840184800112"));
    } else if (token == 2) {
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, ""));
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, "002241B803840183"));
    } else {
      // The sign mode and the key command change together. With the short info file the command
      // fills template B6 and adds an algorithm; otherwise mode 88 goes with template A4 and the
      // key reference alone. Both name key 82.
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, shortInfo ? "" : "88"));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS,
                                shortInfo ? "002241B606840182800102" : "002241A403840182"));
    }
    static_cast<void>(job.Commit());
  }

  // The keys "PIN.home;" and "SIGG1;" must match the PIN lists written by Register, since that
  // text links a key to its PIN. The signature PIN alone gets a SELECT as preparation and a use
  // limit count of 0 where the others have 3.
  void RegisterPins() const {
    const struct {
      const char *key, *reference;
      qem::cardapp::PinName name;
      const char* verify;
    } kPins[] = {{"PIN;", "01", qem::cardapp::PinName::kPractice, "00200001"},
                 {"PIN.home;", "02", qem::cardapp::PinName::kPrivate, nullptr},
                 {"SIGG1;", "81", qem::cardapp::PinName::kSignatureBlank, "00200081"}};
    for (const auto& pin : kPins) {
      // The string_view makes this a comparison of characters; two plain pointers would be
      // compared by address.
      const bool signature = pin.reference == std::string_view("81");
      static_cast<void>(
          CqemRegisterPin(registrar, {.key = pin.key,
                                      .preparation = signature ? kSelectSigG : nullptr,
                                      .reference = pin.reference,
                                      .displayName = qem::cardapp::PinNameText(pin.name),
                                      .verifyHeader = pin.verify,
                                      .minLength = 6,
                                      .maxLength = 12,
                                      .useLimitCount = signature ? 0 : 3}));
    }
  }
};

// Stores the status for the caller as well as returning it; a null plResult is accepted.
DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// Folds the letters A to Z alone, so the result does not depend on the locale. An empty prefix
// matches any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// Control runs in three stages: open the card and read its ATR and name, probe it for the two
// variants (newer, shortInfo), then register keys and PINs. The probes must come first because
// Register takes their results as arguments.
DWORD RegisterHealthInsuranceCard(const CqemCardAppContext& context, const VARIANT& vValue,
                                  LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult, CqemOfferedCard::Names::Left)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  Offer offer{registrar, {}, {}};
  bool newer = false;
  if (registrar.GetText(QEMJOB_NP_SC_ATR, offer.atr) && !offer.atr.empty()) {
    // Room for 64 bytes, well above the 33 that ISO 7816 allows an ATR. If decoding fails, newer
    // stays false and the version records below can still set it.
    BYTE bytes[64];
    DWORD length = 0;
    // An empty ATR is no newer card.
    if (qemCardHexDecode(offer.atr, bytes, sizeof bytes, &length))
      newer = qem::cardapp::AtrRank(std::string_view(reinterpret_cast<const char*>(bytes), length),
                                    kAtrs, std::size(kAtrs)) >= 3;
  }
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, offer.cardId));

  std::string version;
  // Reads records 1 to 4 of the file with short id 0x10, which is the upper five bits of 84;
  // record 1 is "00B2018405". The semicolon is added after a failed read too, so each record keeps
  // its place: four failures give ";;;;".
  for (BYTE record = 1; record <= 4; ++record) {
    static const char kDigits[] = "0123456789ABCDEF";
    const std::string read =
        std::string("00B2") + kDigits[record >> 4] + kDigits[record & 0xF] + "8405";
    const CqemApduReply reply = SendHexApdu(channel, read);
    if (reply.Ok()) version += UpperHex(reply.data);
    version += ';';
  }
  // Record 1 alone can decide this, because a failed first read puts a semicolon at the front. A
  // record starting with the bytes 00 30 gives "0030" and counts as newer.
  newer = newer || StartsWithNoCase(version, "003");

  bool shortInfo = false;
  // The info file is selected inside the ESIGN application, so the application has to be selected
  // first. If a step fails, shortInfo stays false and token 3 gets mode 88.
  if (SendHexApdu(channel, kSelectEsignLong).Ok() && SendHexApdu(channel, "00A4020C025032").Exact()) {
    const CqemApduReply info = SendHexApdu(channel, "00B0000000");
    shortInfo = info.Exact() && info.data.size() == kShortTokenInfo;
  }

  // The card is turned down here, before anything is registered; plResult is not written on this
  // path.
  if (!SendHexApdu(channel, kSelectHealthCare).Ok()) return 0;

  std::string base64;
  // Short file ids are resolved in the current application, so a SELECT goes ahead of each
  // certificate read. Its result is ignored: whether a certificate can be read and decoded decides
  // if the key is registered.
  static_cast<void>(SendHexApdu(channel, kSelectSigG));
  if (ShortFileCertificate(channel, 0x10, base64)) offer.Register(base64, 1, newer, shortInfo);
  static_cast<void>(SendHexApdu(channel, kQemSelectEsign));
  if (ShortFileCertificate(channel, 0x02, base64)) offer.Register(base64, 2, newer, shortInfo);
  static_cast<void>(SendHexApdu(channel, kQemSelectEsign));
  if (ShortFileCertificate(channel, 0x01, base64)) offer.Register(base64, 3, newer, shortInfo);
  // The PINs do not depend on the certificates; they are registered even when none of the three
  // could be read.
  offer.RegisterPins();
  return Answer(plResult, QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2degk.dll", RegisterHealthInsuranceCard)
