// qem2dp1: registers the Signtrust signature card on TCOS 2 (qem1tcos2x): the SigG
// application's qualified key and the local encryption and authentication keys under DF 8000,
// each with its certificate, and the one card-holder PIN once per key. The card is known by its
// local key structure (DF 8000 with DF 8300 and EF 8320).
#include <initializer_list>
#include <string>

#include "core/base/result_codes.h"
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

constexpr const char* kSelectMf = "00A40000023F0000";
constexpr const char* kSelect8000 = "00A4010002800000";
constexpr const char* kSelect8200 = "00A4010002820000";
constexpr const char* kSelect8300 = "00A4010002830000";
constexpr const char* kSelect8220 = "00A4020002822000";
constexpr const char* kSelect8320 = "00A4020002832000";
constexpr const char* kSelectSigG = "00A4040C06D27600006601";
constexpr const char* kSelectC000 = "00A4020C02C000";
constexpr const char* kLocalMse = "0022C1B806800110840180";
// The error word's top bits: set by a block whose first SELECT failed, they leave the PINs out.
constexpr DWORD kErrorBits = 0xC0000000u;

struct Block {
  std::initializer_list<const char*> selects;
  const char* pinKey;
  const char* certFile;
  const char* dfPath;  // the key's DF, selected before the key is used
  LONG kind;
  const char* signMode;
  const char* decipherMode;
  const char* mseSign;
  const char* mseDecipher;
  const char* decipherCommand;
};

const Block kBlocks[] = {
    {{kSelectSigG, kSelectC000}, "SIGG1;", "00A4040C06D27600006601;00A4020C02C000", kSelectSigG, 2,
     "0", nullptr, nullptr, nullptr, nullptr},
    {{kSelectMf, kSelect8000, kSelect8200, kSelect8220}, "LOCAL1D;",
     "00A40000023F0000;00A4010002800000;00A4010002820000;00A4020002822000",
     "00A40000023F0000;00A4010002800000;00A4010002820000", 3, nullptr, "0", nullptr, kLocalMse,
     "002A8084"},
    {{kSelectMf, kSelect8000, kSelect8300, kSelect8320}, "LOCAL1A;",
     "00A40000023F0000;00A4010002800000;00A4010002830000;00A4020002832000",
     "00A40000023F0000;00A4010002800000;00A4010002830000", 2, "1", nullptr, kLocalMse, nullptr,
     nullptr},
};

struct PinRow {
  const char* key;
  const char* apdus;
  qem::cardapp::PinName name;
  bool restrictThird;
};

constexpr PinRow kPins[] = {
    {"SIGG1;", kSelectSigG, qem::cardapp::PinName::kQualifiedSignature, false},
    {"LOCAL1D;", "00A40000023F0000;00A4010002800000;00A4010002820000",
     qem::cardapp::PinName::kEncryption, true},
    {"LOCAL1A;", "00A40000023F0000;00A4010002800000;00A4010002830000",
     qem::cardapp::PinName::kAuthentication, true},
};

// One token block: its SELECTs from the top, the certificate file, the token entry. A failed
// first SELECT sets the error word.
void RunBlock(const CqemCardRegistrar& registrar, CqemCardChannel& channel, const Block& block,
              const std::string& atr, const std::string& cardId, DWORD& error) {
  bool first = true;
  for (const char* select : block.selects) {
    if (!SendHexApdu(channel, select).Ok()) {
      if (first) error = QEM_E_EXCEPTION;
      return;
    }
    first = false;
  }
  std::string bytes;
  if (CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, bytes) != QEM_S_OK) return;
  CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
  if (!job.IsOpen()) return;
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(bytes)));
  static_cast<void>(
      job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + block.certFile));
  static_cast<void>(job.Set(kQemKeyPinsItem, block.pinKey));
  static_cast<void>(job.Set(kQemKeyDefaultPinItem, block.pinKey));
  static_cast<void>(job.Set(kQemKeyCertFileItem, block.certFile));
  // DF 8200 and DF 8300 both hold key 80: without its DF selected, a key used after another
  // key's PIN would be the current DF's.
  static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, block.dfPath));
  static_cast<void>(job.Set(kQemKeyKindItem, block.kind));
  if (block.signMode) static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, block.signMode));
  if (block.decipherMode)
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, block.decipherMode));
  if (block.mseSign) static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, block.mseSign));
  if (block.mseDecipher) static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, block.mseDecipher));
  if (block.decipherCommand)
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_COMMAND, block.decipherCommand));
  static_cast<void>(job.Commit());
}

void RegisterPin(const CqemCardRegistrar& registrar, const PinRow& row) {
  static_cast<void>(CqemRegisterPin(registrar, {.key = row.key,
                                                .preparation = row.apdus,
                                                .referenceId = "129",
                                                .reference = "81",
                                                .displayName = qem::cardapp::PinNameText(row.name),
                                                .verifyHeader = "00200081",
                                                .minLength = 6,
                                                .maxLength = 6,
                                                .useLimitCount = row.restrictThird ? 3 : 2}));
}

DWORD RegisterSigntrustCard(const CqemCardAppContext& context, const VARIANT& vValue,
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

  // Another card on the same card OS lacks the local key structure.
  if (SendHexApdu(channel, kSelectMf).Ok()) {
    for (const char* select : {kSelect8000, kSelect8300, kSelect8320})
      if (!SendHexApdu(channel, select).Ok()) return 0;
  }
  DWORD error = 0;
  for (const Block& block : kBlocks) RunBlock(registrar, channel, block, atr, cardId, error);
  if ((error & kErrorBits) == 0)
    for (const PinRow& row : kPins) RegisterPin(registrar, row);
  return answer(QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dp1.dll", RegisterSigntrustCard)
