// qem2dd3: registers the trust centre's signature card "Morvane Card V3.0" on qem1spk34: the
// certificates of its signature DF 1501 (the advanced key of C100, on qualified cards the
// qualified key of C103, the others as certificate-only entries) and its two PINs.
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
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

using qem::cardapp::SendHexApdu;

namespace {

constexpr const char* kCardName = "Morvane Card V3.0";
constexpr std::string_view kIssuerPrefix = "927600321";
constexpr const char* kDfPath = "00A4010C021501;00A4020C02";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

struct Offer {
  const CqemCardRegistrar& registrar;
  CqemCardChannel& channel;
  std::string atr, cardId;

  // EF C10n of DF 1501 (selected): its certificate as Base64, false when it selects or decodes
  // not.
  bool Read(const char* fid, std::string& base64) {
    if (!SendHexApdu(channel, std::string("00A4020C02") + fid).Exact()) return false;
    std::string bytes;
    static_cast<void>(CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, bytes));
    CqemCertificate certificate;
    CqemString text;
    if (!CqemSucceeded(
            certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size()))) ||
        !CqemSucceeded(certificate.Decode()) ||
        !CqemSucceeded(text.Base64Encode(certificate.m_der, nullptr, 0)))
      return false;
    base64.assign(text.GetText(), text.GetLength());
    return true;
  }

  void RegisterKey(const std::string& base64, bool qualified) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    const char* pins = qualified ? "QES-PIN;" : "PIN;";
    const std::string certFile = std::string(kDfPath).append(qualified ? "C103" : "C100");
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, base64))) return;
    static_cast<void>(job.Set(kQemKeyPinsItem, pins));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, pins));
    static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
    static_cast<void>(job.Set(kQemKeyKindItem, 3));
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + certFile));
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, qualified ? "00A4040C06D27600006601"
                                                               : "00A4040C0AA000000167455349474E"));
    static_cast<void>(job.Set(kQemKeyDigestItem, kQemIdSha256));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS,
                              qualified ? "002241B60784018489021323" : "002241B60784018189021323"));
    if (!qualified) static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, "002241B803840181"));
    static_cast<void>(job.Commit());
  }

  void RegisterCertificateOnly(const std::string& base64) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, base64))) return;
    static_cast<void>(job.Commit());
  }

  void RegisterPins(std::string_view variant) const {
    {
      static_cast<void>(CqemRegisterPin(
          registrar, {.format = 5,
                      .key = "PIN;",
                      .reference = "01",
                      .displayName = qem::cardapp::PinNameText(qem::cardapp::PinName::kCard),
                      .verifyHeader = "00200001",
                      .minLength = 6,
                      .maxLength = 12,
                      .useLimitCount = 3}));
    }
    const LONG uses = variant == "03" ? 0 : variant == "04" ? 100 : -1;
    static_cast<void>(CqemRegisterPin(
        registrar, {.format = 5,
                    .key = "QES-PIN;",
                    .preparation = "00A4040C06D27600006601",
                    .reference = "81",
                    .displayName = qem::cardapp::PinNameText(qem::cardapp::PinName::kSignature),
                    .minLength = 6,
                    .maxLength = 12,
                    .useLimitCount = uses >= 0 ? 2 : 0,
                    .useLimit = uses}));
  }
};

DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

DWORD RegisterTrustCentreCard(const CqemCardAppContext& context, const VARIANT& vValue,
                              LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult, CqemOfferedCard::Names::Left)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  Offer offer{registrar, channel, {}, {}};
  if (!registrar.GetText(QEMJOB_NP_SC_NAME, offer.cardId) ||
      !StartsWithNoCase(offer.cardId, kIssuerPrefix))
    return 0;
  const std::string variant = offer.cardId.substr(kIssuerPrefix.size(), 2);
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_ATR, offer.atr));
  std::string name = kCardName, info;
  if (registrar.GetText(kQemCardP15Label, info)) name = info;
  static_cast<void>(registrar.SetText(kQemCardApplicationText, name));
  static_cast<void>(registrar.SetText(kQemCardFolderNameItem, offer.cardId));

  static_cast<void>(SendHexApdu(channel, "00A4000C023F00"));
  if (SendHexApdu(channel, "00A4010C021501").Exact()) {
    std::string base64;
    if (offer.Read("C100", base64)) offer.RegisterKey(base64, false);
    for (const char* fid : {"C101", "C102"})
      if (offer.Read(fid, base64)) offer.RegisterCertificateOnly(base64);
    if (variant != "01") {
      if (offer.Read("C103", base64)) offer.RegisterKey(base64, true);
      for (const char* fid : {"C104", "C105"})
        if (offer.Read(fid, base64)) offer.RegisterCertificateOnly(base64);
    }
  }
  offer.RegisterPins(variant);
  return Answer(plResult, QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dd3.dll", RegisterTrustCentreCard)
