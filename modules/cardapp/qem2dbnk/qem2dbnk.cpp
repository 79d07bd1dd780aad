// qem2dbnk: registers the notaries' chamber signature card (STARCOS 3.5): the two qualified
// signature keys of its ESIGN application, the encryption and authentication key of its second
// application, the further certificates as certificate-only tokens, the attribute certificates
// (also written as files) and the card's two PINs.
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "core/ident/suite_ids.h"
#include "modules/cardapp/common/attribute_certificate_file.h"
#include "modules/cardapp/common/card_commands.h"
#include "modules/cardapp/common/card_file_reader.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/offered_card.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

using qem::cardapp::Base64Text;
using qem::cardapp::FileIdHex;
using qem::cardapp::SendHexApdu;

namespace {

constexpr const char* kCardName = "Signaturkarte der Bundesnotarkammer";
constexpr const char* kSelectSecond = "00A4040C0BA000000525655573657201";
constexpr const char* kSignaturePin = "PIN.CH.DS;";
constexpr const char* kEncryptionPin = "PIN.CH;";
constexpr const char* kRecognition = "A0CA9F6700";  // GET DATA 9F67
constexpr BYTE kRecognised[] = {0x02, 0x00, 0x00, 0x09};
constexpr LONG kEncryptionFlags = 0x31100;

// Option 0x14, the certificate selection: 0 registers everything.
constexpr DWORD kSelectionOption = 0x14;
constexpr DWORD kSignatureBit = 0x1, kOtherBit = 0x2, kAttributeBit = 0x10;
constexpr DWORD kEncryptionBits = 0x100 | 0x10000 | 0x100000;
constexpr DWORD kFurtherBits = 0x200 | 0x20000 | 0x200000;

std::string SelectEf(WORD fid) { return "00A4020C02" + FileIdHex(fid); }

// The worker's state for one offer.
struct Offer {
  const CqemCardAppContext& context;
  const CqemCardRegistrar& registrar;
  CqemCardChannel& channel;
  std::string atr, cardId;
  std::vector<std::string> seen;  // DER of every certificate registered
  int tokens = 0;

  // Selects the EF and reads one DER object; its image when it decodes as a certificate.
  bool ReadCertificate(WORD fid, std::string& der) {
    if (!SendHexApdu(channel, SelectEf(fid)).Ok()) return false;
    std::string bytes;
    if (CqemCardFileReader::Read(channel, {}, 0, 0, bytes) != QEM_S_OK) return false;
    CqemCertificate certificate;
    if (certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1 ||
        certificate.Decode() != 1)
      return false;
    der.assign(reinterpret_cast<const char*>(certificate.m_der.GetData()),
               certificate.m_der.GetLength());
    return true;
  }

  bool IsNew(const std::string& der) {
    for (const std::string& known : seen)
      if (known == der) return false;
    seen.push_back(der);
    return true;
  }

  void Committed(const CqemCardEntryJob& job) {
    if (CqemSucceeded(job.Commit())) ++tokens;
  }

  std::string Container(const std::string& certFile) const {
    return atr + ";" + cardId + ";" + certFile;
  }

  // A token that carries only its certificate.
  void RegisterCertificateOnly(const std::string& der) {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, Base64Text(der)))) return;
    static_cast<void>(job.Set(kQemKeyUsageItem, 0));
    Committed(job);
  }

  void RegisterSignatureKey(const std::string& der, WORD fid, const char* mse) {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    const std::string certFile = SelectEf(fid);
    const char* scheme = qem::cardapp::SchemeText(context.settings[1]);
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, Base64Text(der)))) return;
    static_cast<void>(job.Set(kQemKeyPinsItem, kSignaturePin));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, kSignaturePin));
    static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
    static_cast<void>(job.Set(kQemKeyKindItem, 2));
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, Container(certFile)));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, SignMode()));
    static_cast<void>(job.Set(kQemKeyDigestItem,
                              qem::cardapp::DigestIdFirstOrder(context.settings[0])));
    static_cast<void>(job.Set(QEMJOB_NP_KEY_ALGPADDING, scheme));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, mse));
    Committed(job);
  }

  void RegisterEncryptionKey(const std::string& der) {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    const std::string certFile = SelectEf(0xC003);
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, Base64Text(der)))) return;
    static_cast<void>(job.Set(kQemKeyPinsItem, kEncryptionPin));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, kEncryptionPin));
    static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
    static_cast<void>(job.Set(kQemKeyKindItem, 3));
    static_cast<void>(job.Set(kQemKeyUsageItem, kEncryptionFlags));
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, Container(certFile)));
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kSelectSecond));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, SignMode()));
    static_cast<void>(job.Set(kQemKeyDigestItem, kQemIdSha256));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, "002241B6058403800200"));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, ""));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, "002241B8058403800200"));
    Committed(job);
  }

  std::string SignMode() const {
    return std::string(qem::cardapp::SchemeText(context.settings[1])) == "PKCS#1-PSS" ? "PKCS#1-PSS"
                                                                                      : "";
  }

  // The name comes from the card's identifier text; the writer makes it safe.
  void WriteAttributeCertificate(const std::string& der, WORD fid) const {
    static_cast<void>(qem::cardapp::WriteAttributeCertificate("attr" + cardId + FileIdHex(fid) + ".cer", der));
  }

  void RegisterPins() const {
    CqemRegisterEsignPin(registrar, kSignaturePin, 99);
    static_cast<void>(CqemRegisterPin(
        registrar,
        {.format = 5,
         .key = kEncryptionPin,
         .reference = "06",
         .displayName = qem::cardapp::PinNameText(qem::cardapp::PinName::kEncryptionAuthentication),
         .verifyHeader = "00200001",
         .minLength = 6,
         .maxLength = 12,
         .useLimitCount = 3}));
  }
};

// The suite's option 0x14, from the options object or, in file mode, qemOptions.reg beside the
// module; 0 when unset or unreadable.
DWORD SelectionOption() {
  const std::string folder = qem::cardapp::ModuleFolder();
  CqemOptionsPlaces places;
  places.libraryFolder.SetText(folder.c_str());
  places.programFile.SetText((folder + "qem2dbnk.dll").c_str());
  CqemOptionsClient client(places);
  DWORD value = 0;
  if (!CqemSucceeded(client.GetDword(kSelectionOption, value))) value = 0;
  return value;
}

DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

DWORD RegisterNotaryCard(const CqemCardAppContext& context, const VARIANT& vValue, LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  Offer offer{context, registrar, channel, {}, {}, {}, 0};
  offer.atr = card.Atr();
  offer.cardId = card.CardId();

  const CqemApduReply probe = SendHexApdu(channel, kRecognition);
  if (!probe.Ok() || probe.data.size() < 4 ||
      probe.data.compare(0, 4, reinterpret_cast<const char*>(kRecognised), 4) != 0)
    return Answer(plResult, 0);

  static_cast<void>(registrar.SetText(kQemCardApplicationText, kCardName));
  static_cast<void>(registrar.SetText(kQemCardFolderNameItem, offer.cardId));
  const DWORD option = SelectionOption();
  const auto allows = [option](DWORD bits) { return option == 0 || (option & bits) != 0; };

  if (!SendHexApdu(channel, kQemSelectEsign).Ok()) return Answer(plResult, 0);
  std::string der;
  if (allows(kSignatureBit)) {
    const struct {
      WORD fid;
      const char* mse;
    } kSignatureKeys[] = {{0xC001, "002241B6058403800400"}, {0xC002, "002241B6058403800500"}};
    for (const auto& key : kSignatureKeys)
      if (offer.ReadCertificate(key.fid, der) && offer.IsNew(der))
        offer.RegisterSignatureKey(der, key.fid, key.mse);
  }
  if (allows(kAttributeBit)) {
    for (WORD fid = 0xC013; fid <= 0xC016; ++fid) {
      if (!offer.ReadCertificate(fid, der)) continue;
      offer.WriteAttributeCertificate(der, fid);
      if (offer.IsNew(der)) offer.RegisterCertificateOnly(der);
    }
  }
  if (allows(kOtherBit)) {
    for (WORD fid : {WORD{0xC011}, WORD{0xC012}})
      if (offer.ReadCertificate(fid, der) && offer.IsNew(der)) offer.RegisterCertificateOnly(der);
  }
  // The second application's files are looked for only when it could be selected: otherwise
  // its EF C001 would be the ESIGN application's.
  if (SendHexApdu(channel, kSelectSecond).Ok()) {
    if (allows(kEncryptionBits) && offer.ReadCertificate(0xC003, der) && offer.IsNew(der))
      offer.RegisterEncryptionKey(der);
    if (allows(kFurtherBits) && offer.ReadCertificate(0xC001, der) && offer.IsNew(der))
      offer.RegisterCertificateOnly(der);
  }
  if (offer.tokens == 0) return Answer(plResult, 0);
  offer.RegisterPins();
  return Answer(plResult, QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dbnk.dll", RegisterNotaryCard)
