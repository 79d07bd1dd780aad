// qem2nks432: registers the TCOS 3.0 signature card: the global PIN, the ESIGN application's
// qualified signature key with its own PIN and further certificates, and the NKS application's
// signature, deciphering and authentication keys with its further certificates. Certificates of
// the card's own components ("TKS ") are kept out of the kernel's certificate lists.
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/cardapp/common/card_file_reader.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/cardapp_ids.h"
#include "modules/cardapp/common/offered_card.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/card_commands.h"

namespace {

constexpr const char* kCardName = "TCOS 3.0 Signature Card 2.0";
constexpr const char* kSelectMf = "00A4000C023F00";
constexpr const char* kSelectDir = "00A4020C022F00";
constexpr const char* kSelectNks = "00A4040C07D2760000030102";
constexpr const char* kGlobalPin = "PW1.CH;";
constexpr const char* kQesPin = "PIN1.QES;";
constexpr LONG kComponentExtFlags = static_cast<LONG>(0x80000000u);
constexpr std::string_view kCardIdPrefixes[] = {"894901715", "89490179915"};

struct Reply {
  LONG result = -1;
  BYTE sw1 = 0, sw2 = 0;
  // Transmit answers the count of response bytes, or an error code when nothing was sent.
  bool Sent() const { return !CqemIsErrorCode(static_cast<DWORD>(result)); }
  bool Ok() const { return Sent() && sw1 == 0x90; }
};

Reply SendHex(CqemCardChannel& channel, std::string_view hex) {
  Reply reply;
  BYTE apdu[64];
  DWORD length = 0;
  if (!qemCardHexDecode(hex, apdu, sizeof apdu, &length)) return reply;
  BYTE response[1026];
  DWORD size = sizeof response;
  reply.result = channel.Transmit(apdu, length, response, &size, &reply.sw1, &reply.sw2);
  return reply;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || prefix.empty()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// The digest texts in this module's order of tests; anything else (also "SHA1") is SHA-1.
LONG DigestId(std::string_view name) {
  if (name == "SHA256") return kQemIdSha256;
  if (name == "RIPEMD160") return kQemIdRipemd160;
  if (name == "SHA512") return kQemIdSha512;
  if (name == "SHA384") return kQemIdSha384;
  if (name == "SHA224") return kQemIdSha224;
  return kQemIdSha1;
}

std::string Text(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// One BER-TLV element of a directory file (one-byte tags, short and 81/82 lengths).
struct Element {
  unsigned tag = 0;
  std::size_t content = 0, length = 0;
};

// Reads the element at `at` and moves `at` past it; false when it is cut off.
bool ReadElement(const std::string& data, std::size_t& at, Element& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  if (at + 2 > data.size()) return false;
  out.tag = byte(at);
  std::size_t length = byte(at + 1), head = 2;
  if (length == 0x81 || length == 0x82) {
    const std::size_t n = length - 0x80;
    if (at + 2 + n > data.size()) return false;
    length = 0;
    for (std::size_t i = 0; i < n; ++i) length = length << 8 | byte(at + 2 + i);
    head += n;
  } else if (length > 0x7F) {
    return false;
  }
  if (at + head + length > data.size()) return false;
  out.content = at + head;
  out.length = length;
  at = out.content + length;
  return true;
}

// One decoded certificate file of the card.
struct CardCertificate {
  std::string base64;
  bool component = true;
};

// The worker's state for one offer.
struct Offer {
  const CqemCardAppContext& context;
  const CqemCardRegistrar& registrar;
  CqemCardChannel& channel;
  std::string atr, cardId;

  // SELECT of the EF in the current application, then the file; false when the select or the
  // read failed or the bytes are no certificate.
  bool Read(WORD fid, CardCertificate& out) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string select = "00A4020C02";
    for (int shift = 12; shift >= 0; shift -= 4) select.push_back(kDigits[(fid >> shift) & 0xF]);
    if (!SendHex(channel, select).Ok()) return false;
    std::string bytes;
    if (!CqemSucceeded(CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, bytes))) return false;
    CqemCertificate certificate;
    if (!CqemSucceeded(
            certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size()))) ||
        !CqemSucceeded(certificate.Decode()))
      return false;
    CqemString text;
    if (!CqemSucceeded(text.Base64Encode(certificate.m_der, nullptr, 0))) return false;
    out.base64 = Text(text);
    out.component = IsCardComponent(certificate);
    return true;
  }

  // A certificate of the card's own components: no subject text, a subject beginning with
  // "TKS ", or a subject beginning with the card's identifier under a "TKS " issuer.
  bool IsCardComponent(CqemCertificate& certificate) const {
    if (certificate.m_der.IsEmpty()) return true;
    CqemString subject, issuer;
    if (!CqemSucceeded(certificate.BuildStatusText(102, subject))) return true;
    const std::string subjectText = Text(subject);
    if (StartsWithNoCase(subjectText, "TKS ")) return true;
    if (cardId.empty() || subjectText.compare(0, cardId.size(), cardId) != 0) return false;
    return CqemSucceeded(certificate.BuildStatusText(103, issuer)) &&
           StartsWithNoCase(Text(issuer), "TKS ");
  }

  std::string Container(const std::string& certFile) const {
    return atr + ";" + cardId + ";" + certFile;
  }

  // The values every key token begins with: CERTIFICATE, PINS, DEFAULTPIN, CERTFILE, KIND,
  // FLAGS (and EXTFLAGS for a component), CONTAINER. personalFlags < 0: FLAGS only for a
  // component.
  void KeyHead(const CqemCardEntryJob& job, const CardCertificate& certificate, const char* pins,
               const char* defaultPin, const std::string& certFile, LONG kind,
               LONG personalFlags) const {
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, certificate.base64));
    static_cast<void>(job.Set(kQemKeyPinsItem, pins));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, defaultPin));
    static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
    static_cast<void>(job.Set(kQemKeyKindItem, kind));
    if (certificate.component) {
      static_cast<void>(job.Set(kQemKeyUsageItem, 0));
      static_cast<void>(job.Set(kQemKeyNumberItem, kComponentExtFlags));
    } else if (personalFlags >= 0) {
      static_cast<void>(job.Set(kQemKeyUsageItem, personalFlags));
    }
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, Container(certFile)));
  }

  void RegisterCertificateOnly(const CardCertificate& certificate) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, certificate.base64));
    static_cast<void>(job.Set(kQemKeyUsageItem, 0));
    if (certificate.component)
      static_cast<void>(job.Set(kQemKeyNumberItem, kComponentExtFlags));
    static_cast<void>(job.Commit());
  }

  void RegisterQesKey(const CardCertificate& certificate) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    KeyHead(job, certificate, "PIN1.QES;PIN2.QES;", kQesPin,
            std::string(kQemSelectEsign).append(";00A4020C02C001"), 2, 3);
    // The key lies in the ESIGN application: after a PIN of the NKS application the card would
    // otherwise sign with the key of the application selected last.
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kQemSelectEsign));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, kQemPsoSignHeaderText));
    static_cast<void>(job.Set(kQemKeyDigestItem, DigestId(context.settings[0])));
    static_cast<void>(job.Commit());
  }

  // The NKS signature key (C000, key 80) and the authentication key (C500, key 82).
  void RegisterNksSigningKey(const CardCertificate& certificate, WORD fid) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    const bool signature = fid == 0xC000;
    KeyHead(job, certificate,
            signature ? "PW1.CH;PW2.CH;PW.SI_ENC_AUT;" : "PW1.CH;PW2.CH;PW.SIG_ENC_AUT;PW.ENC_AUT",
            kGlobalPin,
            std::string(kSelectNks).append(signature ? ";00A4020C02C000" : ";00A4020C02C500"), 2,
            signature ? 1 : -1);
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kSelectNks));
    static_cast<void>(
        job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, signature ? "002241B603840180" : "002241B603840182"));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, kQemPsoSignHeaderText));
    static_cast<void>(
        job.Set(kQemKeyDigestItem, DigestId(context.settings[signature ? 1 : 2])));
    static_cast<void>(job.Commit());
  }

  void RegisterDecipherKey(const CardCertificate& certificate, WORD fid) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    const bool first = fid == 0xC200;
    KeyHead(job, certificate, "PW1.CH;PW2.CH;PW.SIG_ENC_AUT;PW.ENC_AUT;", kGlobalPin,
            std::string(kSelectNks).append(first ? ";00A4020C02C200" : ";00A4020C02C201"), 1, 0);
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kSelectNks));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, first ? "002A808600" : "002A8086"));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS,
                              first ? "002241B80680010A840181" : "002241B80680010A840185"));
    static_cast<void>(job.Commit());
  }

  void RegisterGlobalPin() const {
    static_cast<void>(CqemRegisterPin(
        registrar, {.key = kGlobalPin,
                    .reference = "03",
                    .displayName = qem::cardapp::GlobalPinName(),
                    .minLength = 6,
                    .maxLength = 64,
                    .useLimitCount = 3}));
  }

  void RegisterQesPin(bool mVariant) const {
    static_cast<void>(CqemRegisterPin(registrar, {.format = 1,
                                                  .key = kQesPin,
                                                  .preparation = kQemSelectEsign,
                                                  .reference = "81",
                                                  .displayName = "QES-PIN",
                                                  .minLength = 6,
                                                  .maxLength = 64,
                                                  .useLimitCount = mVariant ? 2 : 0}));
  }

  // EF.DIR's application templates (tag 61), while they last: one labelled "ESIGN-M" marks
  // the M variant.
  bool IsMVariant() {
    if (!SendHex(channel, kSelectMf).Ok() || !SendHex(channel, kSelectDir).Ok()) return false;
    std::string dir;
    if (CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, dir) != QEM_S_OK) return false;
    for (std::size_t at = 0; at < dir.size();) {
      Element top;
      if (!ReadElement(dir, at, top) || top.tag != 0x61) break;
      Element first, second;
      std::size_t inner = top.content;
      if (ReadElement(dir, inner, first) && ReadElement(dir, inner, second) && second.tag == 0x50 &&
          dir.compare(second.content, second.length, "ESIGN-M") == 0 && second.length == 7)
        return true;
      at = top.content + top.length;
    }
    return false;
  }
};

DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

DWORD RegisterTcos3Card(const CqemCardAppContext& context, const VARIANT& vValue, LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  Offer offer{context, registrar, channel, {}, {}};
  offer.atr = card.Atr();
  offer.cardId = card.CardId();
  bool ours = false;
  for (std::string_view prefix : kCardIdPrefixes)
    ours = ours || StartsWithNoCase(offer.cardId, prefix);
  if (!ours) return 0;
  DWORD answer = 1;

  std::string name = kCardName;
  if (offer.IsMVariant()) name += " M";
  const bool mVariant = name.size() > 2 && name.compare(name.size() - 2, 2, " M") == 0;
  static_cast<void>(registrar.SetText(kQemCardApplicationText, name));
  offer.RegisterGlobalPin();

  CardCertificate certificate;
  if (SendHex(channel, kQemSelectEsign).Ok()) {
    if (offer.Read(0xC001, certificate)) {
      offer.RegisterQesPin(mVariant);
      offer.RegisterQesKey(certificate);
    }
    for (WORD fid : {WORD{0xC000}, WORD{0xC00E}})
      if (offer.Read(fid, certificate)) offer.RegisterCertificateOnly(certificate);
  }

  static_cast<void>(SendHex(channel, kSelectNks));  // its status is not looked at
  if (offer.Read(0xC000, certificate)) offer.RegisterNksSigningKey(certificate, 0xC000);
  for (WORD fid : {WORD{0xC200}, WORD{0xC201}})
    if (offer.Read(fid, certificate)) offer.RegisterDecipherKey(certificate, fid);
  if (offer.Read(0xC500, certificate)) offer.RegisterNksSigningKey(certificate, 0xC500);
  for (WORD fid : {WORD{0xC20E}, WORD{0xC208}, WORD{0xC10E}, WORD{0xC108}}) {
    if (!offer.Read(fid, certificate)) continue;
    answer = QEM_S_OK;
    offer.RegisterCertificateOnly(certificate);
  }
  return Answer(plResult, answer);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2nks432.dll", RegisterTcos3Card)
