// qem2aa1: registers the Austrian trust centre's signature card on ACOS (qem1acos), known by
// the 8-byte card number of its signature application's EF D001: the card number as storage
// name, the signature certificate of C002, the second application's deciphering certificate
// (C001) and further certificate (B001), and the two applications' PINs.
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/ident/suite_ids.h"
#include "modules/cardapp/common/card_commands.h"
#include "modules/cardapp/common/card_file_reader.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/offered_card.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

namespace {

using qem::cardapp::SendHexApdu;

constexpr const char* kSelectSignature = "00A4040C07A0000001184543";
constexpr const char* kSelectSecond = "00A4040C07A000000118454E";
constexpr const char* kCardName = "A-Trust Signaturkarte";
constexpr std::size_t kCardNumberLength = 8;
constexpr LONG kQualifiedFlags = 3;

struct TokenRow {
  const char* application;
  const char* select;
  const char* certFile;
  LONG kind;
  bool qualified;  // flags 3 and the SHA-1 default digest
  const char* pins;
  const char* signMode;
  const char* mseSign;
  const char* decipherMode;  // null: not set
  const char* mseDecipher;   // null: not set
};

constexpr TokenRow kTokens[] = {
    {kSelectSignature, "00A4000C02C002", "00A4040C07A0000001184543;00A4000C02C002", 2, true, "SIG;",
     "2A9E9A", "002281B606800114840188", nullptr, nullptr},
    {kSelectSecond, "00A4000C02C001", "00A4040C07A000000118454E;00A4000C02C001", 3, false, "DECR;",
     "88", "002241A406800101840188", "2A8086", "002281B803840188"},
    {kSelectSecond, "00A4000C02B001", "00A4040C07A000000118454E;00A4000C02B001", 2, false, "SIG;",
     "88", "002241A406840188800101", nullptr, "002281B803840185"},
};

void RegisterToken(const CqemCardRegistrar& registrar, CqemCardChannel& channel,
                   const TokenRow& row, const std::string& atr, const std::string& cardId) {
  if (!SendHexApdu(channel, row.application).Ok() || !SendHexApdu(channel, row.select).Ok())
    return;
  std::string bytes;
  CqemCertificate certificate;
  if (CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, bytes) != QEM_S_OK ||
      !qem::cardapp::DecodesAsCertificate(bytes, certificate))
    return;
  CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
  if (!job.IsOpen()) return;
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(bytes)));
  static_cast<void>(
      job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + row.certFile));
  static_cast<void>(job.Set(kQemKeyCertFileItem, row.certFile));
  static_cast<void>(job.Set(kQemKeyKindItem, row.kind));
  if (row.qualified) static_cast<void>(job.Set(kQemKeyUsageItem, kQualifiedFlags));
  static_cast<void>(job.Set(kQemKeyPinsItem, row.pins));
  static_cast<void>(job.Set(kQemKeyDefaultPinItem, row.pins));
  static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, row.signMode));
  if (row.qualified) static_cast<void>(job.Set(kQemKeyDigestItem, kQemIdSha1));
  static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, row.mseSign));
  if (row.decipherMode) static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, row.decipherMode));
  if (row.mseDecipher) static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, row.mseDecipher));
  static_cast<void>(job.Commit());
}

void RegisterPin(const CqemCardRegistrar& registrar, bool signature) {
  static_cast<void>(CqemRegisterPin(
      registrar,
      {.key = signature ? "SIG;" : "DECR;",
       .preparation = signature ? kSelectSignature : kSelectSecond,
       .referenceId = "129",
       .reference = "81",
       .displayName = qem::cardapp::PinNameText(signature ? qem::cardapp::PinName::kSignatureKey
                                                          : qem::cardapp::PinName::kSecrecyKey),
       .minLength = signature ? 6 : 4,
       .length = 8,
       .maxLength = 8,
       .padding = 0,
       .useLimitCount = signature ? 0 : 3}));
}

DWORD RegisterAtrustCard(const CqemCardAppContext& context, const VARIANT& vValue,
                         LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  const auto answer = [&](DWORD value) {
    if (plResult) *plResult = static_cast<LONG>(value);
    return value;
  };
  const std::string& atr = card.Atr();
  const std::string& cardId = card.CardId();

  CqemApduReply number;
  if (SendHexApdu(channel, kSelectSignature).Ok() && SendHexApdu(channel, "00A4000C02DF71").Ok() &&
      SendHexApdu(channel, "00A4000C02D001").Ok())
    number = SendHexApdu(channel, "00B0000008");
  if (!number.Ok() || number.data.size() != kCardNumberLength) return answer(0);

  std::string storage;
  for (char c : number.data) {
    static const char kDigits[] = "0123456789ABCDEF";
    storage += kDigits[static_cast<unsigned char>(c) >> 4];
    storage += kDigits[static_cast<unsigned char>(c) & 15];
  }
  static_cast<void>(registrar.SetText(kQemCardFolderNameItem, storage));
  static_cast<void>(registrar.SetText(kQemCardApplicationText, kCardName));
  for (const TokenRow& row : kTokens) RegisterToken(registrar, channel, row, atr, cardId);
  RegisterPin(registrar, true);
  RegisterPin(registrar, false);
  return answer(QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2aa1.dll", RegisterAtrustCard)
