// qem2dv: registers the tax advisers' DATEV smart card (TCOS 2, on qem1tcos2x): the keys of
// the co-operative's application in DF02 under the global PIN, a further certificate, and the
// SigG application's qualified key and certificates under the signature PIN. The card's storage
// name is the serialNumber of its C500 certificate's subject.
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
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

// Selects DF02 by its path from the master file, so it works from whatever directory is current.
// The file selects below are relative and depend on it.
constexpr const char* kSelectDf02 = "00A4080002DF0200";
constexpr const char* kSelectSigG = "00A4040C06D27600006601";
constexpr const char* kCardName = "DATEV-SmartCard";
constexpr const char* kClassicName = "DATEV-SmartCard classic";
// Used both as the key of the registered PIN and in the entries of the keys it opens, so the two
// sides always match. The same holds for kSigGPin.
constexpr const char* kGlobalPin = "GLOBAL1;";
constexpr const char* kSigGPin = "SIGG1;";
constexpr LONG kSerialNumberAttribute = 1004;  // 2.5.4.5

// The selected file as a certificate's DER image; empty when it cannot be read or is none.
std::string ReadCertificate(CqemCardChannel& channel, const char* select,
                            CqemCertificate& certificate) {
  // `select` is a relative file select; the caller must have made the right directory or
  // application current before.
  if (!SendHexApdu(channel, select).Ok()) return {};
  std::string bytes;
  if (CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, bytes) != QEM_S_OK) return {};
  // Only the element returned here is decoded and passed on, not the complete bytes of the file.
  const std::string der = qem::cardapp::FirstDerElement(bytes);
  // On success the caller's certificate stays decoded, so its subject can be read without a second
  // trip to the card.
  return qem::cardapp::DecodesAsCertificate(der, certificate) ? der : std::string();
}

// For callers that need only the DER image and not the decoded certificate.
std::string ReadCertificate(CqemCardChannel& channel, const char* select) {
  CqemCertificate certificate;
  return ReadCertificate(channel, select, certificate);
}

// The serialNumber of the subject as one safe folder name; empty when there is none.
std::string StorageName(const CqemCertificate& certificate) {
  // Index 0 takes the first serialNumber. The certificate must have been decoded, which a
  // non-empty result of ReadCertificate ensures.
  CqemString value;
  if (!CqemSucceeded(certificate.m_subject.GetNthValue(kSerialNumberAttribute, value, 0)) ||
      value.IsEmpty() || !CqemSucceeded(value.MakeFileNameSafe()))
    return {};
  std::string name(value.GetText(), value.GetLength());
  // "." and ".." would name the folder above.
  if (name.find_first_not_of('.') == std::string::npos) name.assign(name.size(), '_');
  // A name of dots alone has been replaced by as many underscores, ".." by "__"; a name such as
  // "12.3" keeps its dot.
  return name;
}

// What differs between the card's keys. Each of the three uses sets one mode and leaves the other
// null: kind 2 goes with a sign mode, kind 3 with a decipher mode.
struct KeyValues {
  // The select commands that lead to the certificate file, joined by semicolons; the container
  // text ends with them.
  const char* certFile;
  const char* pins;
  const char* apdus;  // null: not set
  LONG kind;
  const char* signMode;
  const char* decipherMode;
};

// Writes one key entry and commits it last. `der` must not be empty, which the callers check. The
// PIN text serves as both the list of allowed PINs and the default, and null values leave their
// items unset.
void RegisterKey(const CqemCardRegistrar& registrar, const std::string& der,
                 const std::string& atr, const std::string& cardId, const KeyValues& values) {
  CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
  if (!job.IsOpen()) return;
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(der)));
  // ATR, card name and file commands together tell this key from the card's others, since the
  // first two parts are the same for all of them.
  static_cast<void>(
      job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + values.certFile));
  static_cast<void>(job.Set(kQemKeyPinsItem, values.pins));
  static_cast<void>(job.Set(kQemKeyDefaultPinItem, values.pins));
  if (values.apdus) static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, values.apdus));
  static_cast<void>(job.Set(kQemKeyCertFileItem, values.certFile));
  static_cast<void>(job.Set(kQemKeyKindItem, values.kind));
  if (values.signMode) static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, values.signMode));
  if (values.decipherMode)
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, values.decipherMode));
  static_cast<void>(job.Commit());
}

// Accepts an empty image and does nothing, so callers can pass the result of ReadCertificate on
// without a test. The entry names no PIN and no file.
void RegisterCertificateOnly(const CqemCardRegistrar& registrar, const std::string& der) {
  if (der.empty()) return;
  CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
  if (!job.IsOpen()) return;
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(der)));
  static_cast<void>(job.Commit());
}

// Describes the signature PIN or the global PIN. The reference appears in three forms that must
// agree: 129 is hexadecimal 81, which also ends the VERIFY header 00200081; the global PIN has 1,
// 01 and 00200001.
void RegisterPin(const CqemCardRegistrar& registrar, bool signature) {
  static_cast<void>(
      CqemRegisterPin(registrar, {.key = signature ? kSigGPin : kGlobalPin,
                                  .preparation = signature ? kSelectSigG : nullptr,
                                  .referenceId = signature ? "129" : "1",
                                  .reference = signature ? "81" : "01",
                                  .displayName = qem::cardapp::PinNameText(
                                      signature ? qem::cardapp::PinName::kQualifiedSignature
                                                : qem::cardapp::PinName::kEncryptionApplication),
                                  .verifyHeader = signature ? "00200081" : "00200001",
                                  .minLength = 6,
                                  .maxLength = 16,
                                  .useLimitCount = signature ? 2 : 3}));
}

// Works through DF02 first and the SigG application second. A missing DF02 does not end the work,
// and single files that cannot be read are passed over.
DWORD RegisterDatevCard(const CqemCardAppContext& context, const VARIANT& vValue,
                        LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  // The registrar, channel, ATR and card name are taken from the card only after Open has
  // succeeded; they are references into `card` and live as long as it does.
  if (!card.Open(plResult)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  const auto answer = [&](DWORD value) {
    if (plResult) *plResult = static_cast<LONG>(value);
    return value;
  };
  const std::string& atr = card.Atr();
  const std::string& cardId = card.CardId();

  if (SendHexApdu(channel, kSelectDf02).Ok()) {
    std::string der;
    if (SendHexApdu(channel, kSelectDf02).Ok()) {
      CqemCertificate certificate;
      der = ReadCertificate(channel, "00A4020002C50000", certificate);
      // An unreadable C500 skips the storage name and this key, but the rest of DF02 is still
      // tried.
      if (!der.empty()) {
        const std::string storage = StorageName(certificate);
        // Without a usable serialNumber no folder name is set here, yet the key below is
        // registered all the same.
        if (!storage.empty()) {
          static_cast<void>(registrar.SetText(kQemCardFolderNameItem, storage));
          static_cast<void>(registrar.SetText(kQemCardApplicationText, kCardName));
        }
        RegisterKey(registrar, der, atr, cardId,
                    {"00A4080002DF0200;00A4020002C50000", kGlobalPin, kSelectDf02, 2, "2", nullptr});
      }
    }
    // Makes DF02 current again before the relative select of C200.
    if (SendHexApdu(channel, kSelectDf02).Ok()) {
      der = ReadCertificate(channel, "00A4020002C20000");
      if (!der.empty())
        RegisterKey(registrar, der, atr, cardId,
                    {"00A4080002DF0200;00A4020002C20000", kGlobalPin, kSelectDf02, 3, nullptr, "1"});
    }
    // Relies on DF02 still being current after the reads above; an empty result is ignored by the
    // callee.
    RegisterCertificateOnly(registrar, ReadCertificate(channel, "00A4020C02C008"));
    // Registered whenever DF02 could be selected, even if none of its certificates was readable.
    RegisterPin(registrar, false);
  }

  // Without the SigG application the card gets the classic name, replacing one set above, and
  // still counts as registered with what DF02 gave.
  if (!SendHexApdu(channel, kSelectSigG).Ok()) {
    static_cast<void>(registrar.SetText(kQemCardApplicationText, kClassicName));
    return answer(QEM_S_OK);
  }
  // Also names cards whose C500 gave no storage name, where the text was not set before.
  static_cast<void>(registrar.SetText(kQemCardApplicationText, kCardName));
  const std::string qualified = ReadCertificate(channel, "00A4020C02C000");
  // The qualified certificate decides about the whole SigG part: if it is missing, neither the
  // further certificates nor the signature PIN is registered.
  if (qualified.empty()) return answer(QEM_S_OK);
  // No commands are set to run beforehand here; the select of the application stands only in the
  // certificate path and in the PIN's preparation.
  RegisterKey(registrar, qualified, atr, cardId,
              {"00A4040C06D27600006601;00A4020C02C000", kSigGPin, nullptr, 2, "0", nullptr});
  // These selects apply to the SigG application, so C008 here is another file than the C008 read
  // under DF02. Each one may be absent without affecting the next.
  for (const char* select : {"00A4020C02C001", "00A4020C02C008", "00A4020C02B000"})
    RegisterCertificateOnly(registrar, ReadCertificate(channel, select));
  RegisterPin(registrar, true);
  return answer(QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dv.dll", RegisterDatevCard)
