// qem2dgn2: registers the medisign and dgnservice signature cards on STARCOS 3 (qem1spk3): the
// card is known by its number or by the issuer of its signature certificate; its ESIGN
// application's signature, deciphering and authentication keys, the attribute certificate (also
// written as a file) and the signature and global PINs.
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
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

namespace {

using qem::cardapp::SendHexApdu;

// Recognise returns these pointers, and the caller also writes the name as the card's application
// text. They are constants, so the pointer stays valid after the certificate is gone.
constexpr const char* kDgnServiceName = "dgnserviceCard";
constexpr const char* kMedisignName = "medisignCard";
// The two number prefixes differ in the last digit alone, so both have to be kept at full length
// to tell the cards apart.
constexpr const char* kDgnServicePrefix = "9276003531";
constexpr const char* kMedisignPrefix = "9276003532";
constexpr std::string_view kDgnServiceIssuer = "DGN Service GmbH";
constexpr const char* kSigGPin = "SIGG1;";
constexpr const char* kGlobalPin = "GLOBAL1;";
constexpr WORD kAttributeFile = 0xCA00;

// An empty prefix is refused, so it cannot match every card. Case folding covers A to Z alone and
// does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || prefix.empty()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// This module's own mapping of the [PSO_CDS] digest name: exact names, SHA-1 for any other.
LONG DigestId(std::string_view name) {
  // The comparison is case-sensitive: "SHA256" gives SHA-256, but "sha256" falls through to SHA-1.
  if (name == "SHA256") return kQemIdSha256;
  if (name == "RIPEMD160") return kQemIdRipemd160;
  if (name == "SHA512") return kQemIdSha512;
  if (name == "SHA384") return kQemIdSha384;
  return kQemIdSha1;
}

// The selected EF's bytes; empty when nothing could be read.
std::string ReadSelected(CqemCardChannel& channel) {
  // The buffer is cleared on failure, so a partly read file cannot pass for a complete one.
  std::string bytes;
  if (CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, bytes) != QEM_S_OK) bytes.clear();
  return bytes;
}

// The certificate of the EF (selected by id inside the current application); empty when the
// SELECT fails or the bytes are no certificate.
std::string ReadCertificate(CqemCardChannel& channel, WORD fid, CqemCertificate& certificate) {
  // Works inside the current application, so ESIGN must have been selected before the call.
  if (!SendHexApdu(channel, "00A4020C02" + qem::cardapp::FileIdHex(fid)).Ok()) return {};
  const std::string bytes = ReadSelected(channel);
  // The decoded certificate is handed back through the parameter as well; Recognise needs it for
  // the issuer name. It is meaningful only when the returned bytes are not empty.
  return qem::cardapp::DecodesAsCertificate(bytes, certificate) ? bytes : std::string();
}

// One row describes a key completely. A null text means that the item is left out of the entry,
// which is not the same as setting it to an empty text.
struct KeyRow {
  WORD fid;
  const char* pins;
  LONG kind;
  const char* signMode;      // null: not set
  const char* decipherMode;  // null: not set
  // Decides whether the digest from the settings is written; a key without it gets no digest item.
  bool digest;
  const char* mseSign;
  const char* mseDecipher;
};

// The rows are the signature, deciphering and authentication keys. In the commands, 05 counts the
// bytes that follow: 84 03 and a three-byte key reference, 80 04 00 for the first row. The
// signature key alone uses the signature PIN and the configured digest.
constexpr KeyRow kKeys[] = {
    {0xC000, kSigGPin, 2, "0", nullptr, true, "002241B6058403800400", nullptr},
    {0xC200, kGlobalPin, 1, nullptr, "1", false, nullptr, "002241B8058403800300"},
    {0xC500, kGlobalPin, 3, "88", nullptr, false, "002241A4058403800200", nullptr},
};

// Expects der to be the certificate read from the row's own file, because the file text and the
// container name are built from row.fid and not checked against it.
void RegisterKey(const CqemCardRegistrar& registrar, const KeyRow& row, const std::string& der,
                 const std::string& atr, const std::string& cardId, LONG digest) {
  CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
  if (!job.IsOpen()) return;
  const std::string certFile = "00A4020C02" + qem::cardapp::FileIdHex(row.fid);
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(der)));
  static_cast<void>(job.Set(kQemKeyPinsItem, row.pins));
  static_cast<void>(job.Set(kQemKeyDefaultPinItem, row.pins));
  static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
  static_cast<void>(job.Set(kQemKeyKindItem, row.kind));
  // The three rows have different file ids, so the container names of one card's keys stay
  // distinct.
  static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + certFile));
  static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kQemSelectEsign));
  if (row.signMode) static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, row.signMode));
  if (row.decipherMode) static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, row.decipherMode));
  if (row.digest) static_cast<void>(job.Set(kQemKeyDigestItem, digest));
  // A row without a command for signing or deciphering leaves that item unset; C200 has no signing
  // command, C000 and C500 no deciphering one.
  if (row.mseSign) static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, row.mseSign));
  if (row.mseDecipher) static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, row.mseDecipher));
  static_cast<void>(job.Commit());
}

// Both keys must stay equal to the PIN texts in kKeys, since that text ties a key to its PIN.
void RegisterPins(const CqemCardRegistrar& registrar) {
  {
    // The ESIGN application is selected as preparation for this PIN. The decimal id 129, the
    // reference 81 and the last byte of the verify header are the same number.
    static_cast<void>(CqemRegisterPin(
        registrar, {.format = 5,
                    .key = kSigGPin,
                    .preparation = kQemSelectEsign,
                    .referenceId = "129",
                    .reference = "81",
                    .displayName = "SigG-PIN",
                    .verifyHeader = "00200081",
                    .minLength = 6,
                    .maxLength = 12}));
  }
  // No preparation is given here, so no application SELECT goes with this PIN. It is also the one
  // of the two that names a PUK.
  static_cast<void>(CqemRegisterPin(
      registrar, {.format = 5,
                  .key = kGlobalPin,
                  .puk = "GLOBAL0;",
                  .referenceId = "1",
                  .reference = "01",
                  .displayName = qem::cardapp::GlobalPinName(),
                  .verifyHeader = "00200001",
                  .minLength = 6,
                  .maxLength = 12,
                  .useLimitCount = 3}));
}

// The card's name by its number, else by the issuer of its signature certificate; null when
// it is not this module's card.
const char* Recognise(CqemCardChannel& channel, const std::string& cardId) {
  // The number is tested first because it needs no exchange with the card. On a match ESIGN has
  // not been selected yet, so the caller must select it itself.
  if (StartsWithNoCase(cardId, kDgnServicePrefix)) return kDgnServiceName;
  if (StartsWithNoCase(cardId, kMedisignPrefix)) return kMedisignName;
  if (!SendHexApdu(channel, kQemSelectEsign).Ok()) return nullptr;
  CqemCertificate certificate;
  if (ReadCertificate(channel, 0xC000, certificate).empty()) return nullptr;
  // The view points into the local certificate and must not leave this function; what is returned
  // is one of the constant names. The issuer search can yield the dgnservice name only, so a
  // medisign card is known by its number alone.
  const std::string_view issuer(reinterpret_cast<const char*>(certificate.m_issuerName.GetData()),
                                certificate.m_issuerName.GetLength());
  return issuer.find(kDgnServiceIssuer) != std::string_view::npos ? kDgnServiceName : nullptr;
}

// Recognition comes before the first change to the registrar, so a foreign card leaves nothing
// behind. After that come the names, the three keys, the attribute certificate and the PINs.
DWORD RegisterMedisignCard(const CqemCardAppContext& context, const VARIANT& vValue,
                           LONG* plResult) {
  const LONG digest = DigestId(context.settings[0]);
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  const std::string& atr = card.Atr();
  const std::string& cardId = card.CardId();
  const char* name = Recognise(channel, cardId);
  if (!name) return 0;

  static_cast<void>(registrar.SetText(kQemCardApplicationText, name));
  static_cast<void>(registrar.SetText(kQemCardFolderNameItem, cardId));
  // This SELECT is repeated because Recognise may have returned on the number alone. If it fails,
  // the keys and the attribute certificate are left out, but the PINs are still registered.
  if (SendHexApdu(channel, kQemSelectEsign).Ok()) {
    for (const KeyRow& row : kKeys) {
      // A new certificate object for each row keeps values decoded from one file away from the
      // next. A file that is missing or does not decode costs its own key alone.
      CqemCertificate certificate;
      const std::string der = ReadCertificate(channel, row.fid, certificate);
      if (!der.empty()) RegisterKey(registrar, row, der, atr, cardId, digest);
    }
    CqemCertificate attribute;
    const std::string bytes = ReadCertificate(channel, kAttributeFile, attribute);
    if (!bytes.empty()) {
      // The name comes from the card's identifier text; the writer makes it safe.
      static_cast<void>(qem::cardapp::WriteAttributeCertificate(
          "attr" + cardId + qem::cardapp::FileIdHex(kAttributeFile) + ".cer", bytes));
      // This entry gets the certificate and nothing more: no PIN, kind or container, so it does
      // not describe a key.
      CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
      if (job.IsOpen()) {
        static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(bytes)));
        static_cast<void>(job.Commit());
      }
    }
  }
  RegisterPins(registrar);
  return QEM_S_OK;
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dgn2.dll", RegisterMedisignCard)
