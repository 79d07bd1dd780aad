// qem2dp2: registers the postal service's second-generation signature cards and their relatives
// on STARCOS 3 (qem1spk3): named by the issuer of the ESIGN application's C000 certificate and
// the card's sub-type (GET DATA DF20), then every numbered key slot whose certificate file reads
// and decodes (two qualified signature, eight decipher, eight signature/authentication slots),
// the attribute certificates (also written as files) and the signature and global PINs.
#include <string>
#include <string_view>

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

using qem::cardapp::FileIdHex;
using qem::cardapp::SendHexApdu;

// Recognises a card and registers its keys, certificates and PINs slot by slot. RegisterPostalCard
// reads the sub-type, selects the ESIGN application and names the card from the issuer in C000; if
// the selection, the certificate or the name fails, it returns 0 before anything is registered.
// Offer then carries the registrar, channel, card identity and digest through the slots, where a
// file that cannot be read or decoded adds no entry. The slots select their files by id alone, so
// the ESIGN selection has to come first.
constexpr const char* kGetCardData = "00CADF2000";
// Both tag bytes as SubType joins them: 0x9F << 8 | 0x68.
constexpr unsigned kSubTypeTag = 0x9F68;
constexpr const char* kSigGPin = "SIGG1;";
constexpr const char* kGlobalPin = "GLOBAL1;";
constexpr const char* kPostIssuer = "Deutsche Post Com GmbH";

// This module's mapping of the [PSO_CDS] digest name: exact names, SHA-1 for any other.
LONG DigestId(std::string_view name) {
  if (name == "SHA256") return kQemIdSha256;
  if (name == "RIPEMD160") return kQemIdRipemd160;
  if (name == "SHA512") return kQemIdSha512;
  if (name == "SHA384") return kQemIdSha384;
  return kQemIdSha1;
}

// The sub-type from the card data's 9F68 elements (their eighth content byte); the last
// qualifying one wins, a failed GET DATA leaves 0.
int SubType(CqemCardChannel& channel) {
  const CqemApduReply reply = qem::cardapp::SendHexApdu(channel, kGetCardData);
  int subType = 0;
  if (!reply.Ok()) return subType;
  const std::string& data = reply.data;
  // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
  // spoil the tag and length sums.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  for (std::size_t pos = 0; pos < data.size();) {
    // A 00 or FF where a tag should start ends the walk; the sub-type found so far is kept.
    if (at(pos) == 0x00 || at(pos) == 0xFF) break;
    unsigned tag = at(pos++);
    // Five set low bits mean the tag goes on, up to and including the first byte without bit 0x80.
    // For 9F 68 one more byte is read, as 68 has that bit clear.
    if ((tag & 0x1F) == 0x1F) {
      while (pos < data.size()) {
        const unsigned b = at(pos++);
        tag = tag << 8 | b;
        if (!(b & 0x80)) break;
      }
    }
    if (pos >= data.size()) break;
    std::size_t length = at(pos++);
    // Long form: the low seven bits count the length bytes that follow, so 82 01 00 gives 256. A
    // count of zero (indefinite length) or above three ends the walk.
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      if (count == 0 || count > 3 || pos + count > data.size()) break;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = length << 8 | at(pos++);
    }
    // Checked before the content is touched; an element that claims more than is left ends the
    // walk.
    if (pos + length > data.size()) break;
    // Eight content bytes are needed for the read at pos + 7.
    if (tag == kSubTypeTag && length >= 8) {
      switch (at(pos + 7)) {
        case 0x09: subType = 7; break;
        case 0x10: subType = 8; break;
        case 0x14: subType = 9; break;
        // An unlisted value does not reset the result: 10 in one element and 33 in a later one
        // still gives 8.
        default: break;
      }
    }
    // Steps over the whole content, so elements nested in a constructed one are not looked at.
    pos += length;
  }
  return subType;
}

// The card's name from the issuer (text up to its first zero byte); empty: not this card.
std::string CardName(const CqemCertificate& certificate, int subType) {
  const std::string der(reinterpret_cast<const char*>(certificate.m_issuerName.GetData()),
                        certificate.m_issuerName.GetLength());
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  const std::string issuer = der.substr(0, der.find('\0'));
  // The issuer is matched as a substring. Sub-types 0 and 7 both get the plain card name, so a
  // failed GET DATA does not stop recognition.
  if (issuer.find(kPostIssuer) != std::string::npos) {
    if (subType == 8) return "Signtrust MCard (Deutsche Post Com GmbH)";
    if (subType == 9) return "Signtrust MCard 100 (Deutsche Post Com GmbH)";
    return "Signtrust Card (Deutsche Post Com GmbH)";
  }
  if (issuer.find("DATEV eG") != std::string::npos) return "Signaturkarte  (Datev eG)";
  if (issuer.find("Bundesnotarkammer") != std::string::npos)
    return "Signaturkarte  (Bundesnotarkammer)";
  return {};
}

// The selected EF's bytes; empty when the SELECT failed or nothing was read.
std::string ReadSlot(CqemCardChannel& channel, const std::string& select) {
  if (!SendHexApdu(channel, select).Ok()) return {};
  std::string bytes;
  // Drops what a failed read may have left, so callers need to test for empty text alone.
  if (CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, bytes) != QEM_S_OK) bytes.clear();
  return bytes;
}

std::string Der(const CqemCertificate& certificate) {
  return std::string(reinterpret_cast<const char*>(certificate.m_der.GetData()),
                     certificate.m_der.GetLength());
}

// Holds references to the registrar and channel of the opened card, so it must not outlive that
// card.
struct Offer {
  const CqemCardRegistrar& registrar;
  CqemCardChannel& channel;
  std::string atr, cardId;
  LONG digest;

  // A key slot: kind, PINs, type and MSE SET by the slot's family.
  void KeySlot(WORD fid, LONG kind, const char* pins, bool signs, const std::string& mse) {
    // One string both reads the file now and is stored as its path: C201 gives 00A4020C02C201.
    const std::string select = "00A4020C02" + FileIdHex(fid);
    CqemCertificate certificate;
    // Decoded before the job is opened, so an unused slot leaves no entry behind.
    if (!qem::cardapp::DecodesAsCertificate(ReadSlot(channel, select), certificate)) return;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(Der(certificate))));
    static_cast<void>(job.Set(kQemKeyPinsItem, pins));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, pins));
    static_cast<void>(job.Set(kQemKeyCertFileItem, select));
    static_cast<void>(job.Set(kQemKeyKindItem, kind));
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + select));
    // The stored file path names a file id under the current application, so ESIGN is selected
    // again before the key is used.
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kQemSelectEsign));
    // The same mse text goes to the signing or the decipher item; the digest matters to signing
    // slots alone.
    if (signs) {
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "0"));
      static_cast<void>(job.Set(kQemKeyDigestItem, digest));
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, mse));
    } else {
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, "1"));
      static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, mse));
    }
    static_cast<void>(job.Commit());
  }

  void AttributeSlot(WORD fid) {
    const std::string select = "00A4020C02" + FileIdHex(fid);
    const std::string bytes = ReadSlot(channel, select);
    // The file is written before the decode test below, so content that does not decode as a
    // certificate is still saved, but gets no entry.
    if (bytes.empty()) return;
    // The name comes from the card's identifier text; the writer makes it safe.
    static_cast<void>(
        qem::cardapp::WriteAttributeCertificate("attr" + cardId + FileIdHex(fid) + ".cer", bytes));
    CqemCertificate certificate;
    if (!qem::cardapp::DecodesAsCertificate(bytes, certificate)) return;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    // This entry has a certificate and its path but no PIN, kind or key command.
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(Der(certificate))));
    static_cast<void>(job.Set(kQemKeyCertFileItem, select));
    static_cast<void>(job.Commit());
  }
};

void RegisterPins(const CqemCardRegistrar& registrar, int subType) {
  // Sub-type 8 passes 0, sub-type 9 (the MCard 100) passes 100, and the rest, including an unknown
  // 0, pass 1.
  CqemRegisterEsignPin(registrar, kSigGPin, subType == 8 ? 0 : subType == 9 ? 100 : 1);
  // Its key is the one the C200 and C500 slots name as their PIN, so the texts must stay equal.
  static_cast<void>(CqemRegisterPin(
      registrar,
      {.format = 5,
       .key = kGlobalPin,
       .puk = "GLOBAL0;",
       .referenceId = "1",
       .reference = "01",
       .displayName = qem::cardapp::PinNameText(qem::cardapp::PinName::kEncryptionAuthentication),
       .verifyHeader = "00200001",
       .minLength = 6,
       .maxLength = 12,
       .useLimitCount = 3}));
}

// Keeps the low byte of the four-digit form: 0x13 becomes 0013, then 13.
std::string TwoHex(unsigned value) { return FileIdHex(static_cast<WORD>(value)).substr(2); }

DWORD RegisterPostalCard(const CqemCardAppContext& context, const VARIANT& vValue,
                         LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  Offer offer{registrar, channel, {}, {}, DigestId(context.settings[0])};
  offer.atr = card.Atr();
  offer.cardId = card.CardId();

  const int subType = SubType(channel);
  if (!SendHexApdu(channel, kQemSelectEsign).Ok()) return 0;
  CqemCertificate first;
  // C000 is also the first signature slot; KeySlot reads it again when it registers the key.
  if (!qem::cardapp::DecodesAsCertificate(ReadSlot(channel, "00A4020C02C000"), first)) return 0;
  const std::string name = CardName(first, subType);
  if (name.empty()) return 0;

  static_cast<void>(registrar.SetText(kQemCardApplicationText, name));
  // If the folder name cannot be set, the slots are skipped, but the PINs below are still
  // registered.
  if (!CqemIsErrorCode(registrar.SetText(kQemCardFolderNameItem, offer.cardId))) {
    // Files C000 and C001 with key bytes 04 and 05. The literal ends in the leading 0, so one
    // decimal digit completes the byte; this holds up to 9.
    for (unsigned i = 0; i < 2; ++i)
      offer.KeySlot(static_cast<WORD>(0xC000 + i), 2, kSigGPin, true,
                    "002241B6058403800" + std::to_string(4 + i) + "00");
    // Files C200 to C207 with key bytes 13 to 1A. The last needs a hex letter, hence TwoHex.
    for (unsigned i = 0; i < 8; ++i)
      offer.KeySlot(static_cast<WORD>(0xC200 + i), 1, kGlobalPin, false,
                    "002241B805840380" + TwoHex(0x13 + i) + "00");
    // Files C500 to C507 with key bytes 06 to 0D. Two commands are joined by ';', and the second's
    // length 0A covers the five-byte key reference and the five bytes after it.
    for (unsigned i = 0; i < 8; ++i)
      offer.KeySlot(static_cast<WORD>(0xC500 + i), 3, kGlobalPin, true,
                    "002241AA0489021410;002241B60A840380" + TwoHex(0x06 + i) + "008903132310");
    for (unsigned i = 0; i < 16; ++i) offer.AttributeSlot(static_cast<WORD>(0xCA00 + i));
  }
  RegisterPins(registrar, subType);
  return QEM_S_OK;
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dp2.dll", RegisterPostalCard)
