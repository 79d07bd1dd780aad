// qem2dhba: registers the health professional card and its relatives on qem1dhba: the card
// name (by the eA-light label or the card identifier's prefix), the qualified signature key of
// the SigG application, the two keys of the ESIGN application (and the eA-light card's fourth
// certificate), the attribute certificates as files in the user's documents, and the global PIN
// and the signature PIN with the usage value of the card's security environment.
#include <iterator>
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
#include "modules/cardapp/common/health_card_files.h"
#include "modules/cardapp/common/offered_card.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

using qem::cardapp::SendHexApdu;

namespace {

// Used to make the application current before the usage record and signature certificate are read,
// and also stored as the preparation of the signature key and its PIN.
constexpr const char* kSelectSigG = "00A4040C06D27600006601";
constexpr const char* kDefaultName = "Heilberufsausweis";

// The order is part of the logic: the card's rank in this table is compared with 3 for the newer
// algorithm and with 7 for its own file, record and PIN references. A new entry must not shift
// those ranks.
constexpr const char* kAtrs[] = {
    "3B9F1881B1FE451F0700640412B03331B17396219B059000AF",
    "3BDE18FF81B1FE451F03006304010031BE739E219300900088",
    "3B9F9681B1FE451F070064051EB20731B1739621DB0590005A",
    "3BDF96FF81B1FE451F0300640405110031BE739E2153009000D5",
    "3BDF96FF81B1FE451F0300640405060031BE739E2153009000C2",
    "3B9F9681B1FE451F070064051EB20331B0739621C005900044",
    "3BD996FF8131FE458031B8738601E0810522",
};

// The group is the shorter common start of several prefixes. It decides which rows are considered
// at all, the prefix then picks the name.
struct NamePrefix {
  const char* group;
  const char* prefix;
  const char* name;
};
// Rows of one group must stay next to each other, because NameOf stops at the first row of another
// group once one has matched. A row added further down would not be reached.
constexpr NamePrefix kNames[] = {
    {"8027600108", "802760010815100", "DGN eArztausweis HBA qSig 1.1"},
    {"8027600108", "80276001081599", "DGN eArztausweis Testkarte"},
    {"8027600108", "802760010816100", "medisign eArztausweis HBA qSig 1.1"},
    {"8027600108", "80276001081699", "medisign eArztausweis Testkarte"},
    {"8027600109", "802760010916100", "medisign ePtA HBA qSig 1.1"},
    {"8027600109", "80276001091699", "medisign ePTA Testkarte"},
    {"8027600110", "802760011016100", "medisign eZAA HBA qSig 1.1"},
    {"8027600110", "80276001101699", "medisign eZAA Testkarte"},
    {"927600353", "927600353110", "dgnserviceCard 3.0"},
    {"927600353", "9276003531999", "dgnserviceCard Testkarte"},
    {"927600353", "927600353210", "medisignCard 2.0"},
    {"927600353", "9276003532990", "medisignCard Testkarte"},
    {"927600353", "927600353211", "medisign ZODCard 2.0"},
    {"927600353", "9276003532991", "medisign ZODCard Testkarte"},
};

// An empty prefix is refused here, so an incomplete table row could not match every card. A to Z
// are folded without regard to the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || prefix.empty()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// The name by the identifier's prefix: the first group that matches decides; no entry of it,
// the default name.
const char* NameOf(std::string_view cardId) {
  // An identifier starting "80276001081699" matches the group of the first row but not its prefix,
  // fails rows two and three and gets "medisign eArztausweis Testkarte" from row four. One
  // starting "80276001089" runs through the same four rows, stops at the fifth and gets the
  // default name.
  const char* group = nullptr;
  for (const NamePrefix& entry : kNames) {
    // The comparison goes by content and not by address, so rows that spell the group alike belong
    // together.
    if (group && std::string_view(entry.group) != group) break;
    if (!StartsWithNoCase(cardId, entry.group)) continue;
    group = entry.group;
    if (StartsWithNoCase(cardId, entry.prefix)) return entry.name;
  }
  return kDefaultName;
}

// One TLV element (tags of one or two bytes, short and 81/82 lengths) of data[at, end).
struct Element {
  // The content is an offset into the string that was parsed, not a pointer, so an element is of
  // use only together with that string.
  unsigned tag = 0;
  std::size_t content = 0, length = 0;
};

// Advances at past the element on success and leaves it alone on failure. The caller must keep end
// within the size of data, as the bounds are checked against end alone. After a failure out may
// hold a tag without a valid content.
bool ReadElement(const std::string& data, std::size_t& at, std::size_t end, Element& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  std::size_t p = at;
  // Needs two bytes to begin with, which also covers the second tag byte read below. At the end of
  // the range this check is what ends FindFirst's loop.
  if (p + 2 > end) return false;
  out.tag = byte(p++);
  // Five set low bits announce a second tag byte: 9F does so and joins with 22 to 0x9F22, while 7B
  // and A4 stand alone.
  if ((out.tag & 0x1F) == 0x1F) out.tag = out.tag << 8 | byte(p++);
  if (p >= end) return false;
  std::size_t length = byte(p++);
  // 81 and 82 mean that one or two length bytes follow, high byte first: 82 01 05 gives 0x105, or
  // 261. They are checked against end before they are read.
  if (length == 0x81 || length == 0x82) {
    const std::size_t n = length - 0x80;
    if (p + n > end) return false;
    length = 0;
    for (std::size_t i = 0; i < n; ++i) length = length << 8 | byte(p++);
  } else if (length > 0x7F) {
    // The indefinite form 80 and lengths of three or more bytes are refused.
    return false;
  }
  // The content must fit into the range too. Without this check a wrong length would let callers
  // read past the enclosing element.
  if (p + length > end) return false;
  out.content = p;
  out.length = length;
  at = p + length;
  return true;
}

// The first element of the tag in data[at, end); false when there is none.
bool FindFirst(const std::string& data, std::size_t at, std::size_t end, unsigned tag,
               Element& out) {
  // Walks the elements of one level and does not look inside them; nested tags need a call for
  // each level. A malformed element ends the search as if the tag were absent.
  while (ReadElement(data, at, end, out))
    if (out.tag == tag) return true;
  return false;
}

// 7B / A4 / 9F22: the first byte of its value; 1 without one.
LONG UsageValue(const std::string& record) {
  // Each search is limited to the content of the element found before it. For 7B 06 A4 04 9F 22 01
  // 05 the content starts at offset 2, then 4, then 7, and the result is 5. The length test keeps
  // an empty value from being read.
  Element se, template_, usage;
  if (FindFirst(record, 0, record.size(), 0x7B, se) &&
      FindFirst(record, se.content, se.content + se.length, 0xA4, template_) &&
      FindFirst(record, template_.content, template_.content + template_.length, 0x9F22, usage) &&
      usage.length > 0)
    return static_cast<unsigned char>(record[usage.content]);
  return 1;
}

// The certificate of the bytes (the first DER element, as files are padded): its Base64 text.
bool CertificateOf(const std::string& bytes, std::string& base64, CqemCertificate& certificate) {
  // Fills two results: the text for the entry and the decoded certificate, which RegisterEsignKey
  // asks for its key usage. The text is assigned last and survives a failure, but the certificate
  // may already have been overwritten, so neither should be used after false.
  const std::string der = qem::cardapp::FirstDerElement(bytes);
  CqemString text;
  if (!CqemSucceeded(certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size()))) ||
      !CqemSucceeded(certificate.Decode()) ||
      !CqemSucceeded(text.Base64Encode(certificate.m_der, nullptr, 0)))
    return false;
  base64.assign(text.GetText(), text.GetLength());
  return true;
}

// Refers to the registrar and channel of the opened card and must not outlive it. The identifier,
// the ATR and the three flags are filled in before the first registration, as the methods choose
// their commands and container names by them.
struct Offer {
  const CqemCardRegistrar& registrar;
  CqemCardChannel& channel;
  std::string atr, cardId;
  bool newer = false, rank7 = false, light = false;

  // The file text at the end keeps the keys of one card apart, as ATR and identifier are the same
  // for them.
  std::string Container(const char* certFile) const { return atr + ";" + cardId + ";" + certFile; }

  // Called for cards that are not eA-light. The PIN text must equal the key under which
  // RegisterPins registers the signature PIN.
  void RegisterQesKey(const std::string& base64) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    // Without its certificate the entry is given up before Commit; the results of the later items
    // are ignored.
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, base64))) return;
    static_cast<void>(job.Set(kQemKeyPinsItem, "QES-PIN;"));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, "QES-PIN;"));
    static_cast<void>(job.Set(kQemKeyCertFileItem, "00B0900000"));
    static_cast<void>(job.Set(kQemKeyKindItem, 2));
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, Container("00B0900000")));
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kSelectSigG));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "2"));
    // The digest and the algorithm byte of the command below depend on the same flag: SHA-256 goes
    // with 42, SHA-1 with 12. Changing one alone would make them disagree.
    static_cast<void>(
        job.Set(kQemKeyDigestItem, newer ? kQemIdSha256 : kQemIdSha1));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS,
                              newer ? "002241B606840184800142" : "002241B606840184800112"));
    static_cast<void>(job.Commit());
  }

  // Token 2 (third = false: certificate of file 0x02, text "00B0810000") or token 3.
  void RegisterEsignKey(const std::string& base64, const CqemCertificate& certificate,
                        bool third) const {
    // The certificate must be the one base64 was made from, since its key usage decides the kind
    // and the flags.
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    const char* certFile = third ? "00B0820000" : "00B0810000";
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, base64))) return;
    static_cast<void>(job.Set(kQemKeyPinsItem, "PIN;"));
    static_cast<void>(job.Set(kQemKeyDefaultPinItem, "PIN;"));
    static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
    // The masks are bits of the X.509 key usage: 0x80 is digitalSignature, 0x20 is
    // keyEncipherment.
    const bool signs = CqemSucceeded(certificate.HasKeyUsage(0x80, 1));
    const bool enciphers = CqemSucceeded(certificate.HasKeyUsage(0x20, 1));
    // With neither usage in the certificate, the kind and usage items are left out, but the key is
    // still registered.
    if (signs || enciphers) {
      // Both usages give kind 3, signing alone 2, enciphering alone 1.
      const LONG kind = signs && enciphers ? 3 : signs ? 2 : 1;
      // This start value remains for a certificate that enciphers but does not sign. A signing one
      // replaces it: token 2 gets 0x30100 with enciphering and 0x100 without, token 3 gets 0x1100
      // either way, and on the eA-light card 0x21101 or 0x1101.
      LONG flags = 0x30000;
      if (signs)
        flags = third ? (light ? (enciphers ? 0x21101 : 0x1101) : 0x1100)
                      : (enciphers ? 0x30100 : 0x100);
      static_cast<void>(job.Set(kQemKeyKindItem, kind));
      static_cast<void>(job.Set(kQemKeyUsageItem, flags));
    }
    if (third && light)
      static_cast<void>(job.Set(kQemKeyDigestItem, kQemIdSha256));
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, Container(certFile)));
    static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kQemSelectEsign));
    // Token 2 gets no signing items, whatever its certificate's key usage says.
    if (third) {
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "88"));
      // The eA-light form takes precedence over rank 7. The last form is two commands parted by a
      // semicolon: the first restores security environment 1, the second sets the key in it, so
      // their order matters.
      static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, light ? "002241A406840102950140"
                                                         : rank7
                                                             ? "002241A40784018289022313"
                                                             : "0022F301;002241A406840182800105"));
    }
    // Set for both tokens without regard to the key usage. The commands differ in the last byte,
    // the key reference: 82 for token 3, 83 for token 2.
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, ""));
    static_cast<void>(
        job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, third ? "002241B803840182" : "002241B803840183"));
    static_cast<void>(job.Commit());
  }

  // Usage 0 and no PIN, container or command: the entry carries the certificate without describing
  // a key.
  void RegisterCertificateOnly(const std::string& base64) const {
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) return;
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, base64))) return;
    static_cast<void>(job.Set(kQemKeyUsageItem, 0));
    static_cast<void>(job.Commit());
  }

  // The usage value concerns the signature PIN alone. Cards of rank 7 get named references in
  // place of the hex ones, while the verify headers stay the same. Both keys must match the PIN
  // texts of the key entries.
  void RegisterPins(LONG usage) const {
    {
      static_cast<void>(CqemRegisterPin(
          registrar, {.key = "PIN;",
                      .functions = 15,
                      .reference = rank7 ? "STARCOS35_06" : "01",
                      .displayName = "PIN",
                      .verifyHeader = "00200001",
                      .minLength = 5,
                      .maxLength = 12,
                      .useLimitCount = 3}));
    }
    static_cast<void>(CqemRegisterPin(
        registrar, {.key = "QES-PIN;",
                    .preparation = kSelectSigG,
                    .reference = rank7 ? "STARCOS35_81" : "81",
                    .displayName = "QES-PIN",
                    .verifyHeader = "00200081",
                    .minLength = 6,
                    .maxLength = 12,
                    .useLimitCount = 2,
                    .useLimit = usage}));
  }
};

// Returns the status and also stores it for the caller when plResult is not null.
DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// First the ATR, label and identifier are read, as they settle the flags and the name. Then the
// card must accept one of two applications, and after that come the signature key, the attribute
// files, the ESIGN keys and the PINs.
DWORD RegisterHealthProfessionalCard(const CqemCardAppContext& context, const VARIANT& vValue,
                                     LONG* plResult) {
  CqemOfferedCard card(context, vValue);
  if (!card.Open(plResult, CqemOfferedCard::Names::Left)) return card.Refusal();
  const CqemCardRegistrar& registrar = card.Registrar();
  CqemCardChannel& channel = card.Channel();
  // The flags are not listed and start as false, so a card without a readable ATR is treated as an
  // older one.
  Offer offer{registrar, channel, {}, {}};
  if (registrar.GetText(QEMJOB_NP_SC_ATR, offer.atr)) {
    BYTE bytes[64];
    DWORD length = 0;
    // An empty ATR is no newer card.
    if (!offer.atr.empty() && qemCardHexDecode(offer.atr, bytes, sizeof bytes, &length)) {
      const LONG rank = qem::cardapp::AtrRank(
          std::string_view(reinterpret_cast<const char*>(bytes), length), kAtrs, std::size(kAtrs));
      // Rank 7 satisfies both tests, so such a card also gets the SHA-256 signature command.
      offer.newer = rank >= 3;
      offer.rank7 = rank == 7;
    }
  }
  std::string info;
  // The label is written as the application text at once. The name chosen below replaces it if the
  // card is accepted; otherwise this text is what stays.
  if (registrar.GetText(kQemCardP15Label, info))
    static_cast<void>(registrar.SetText(kQemCardApplicationText, info));
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, offer.cardId));
  offer.light = StartsWithNoCase(info, "eA-light");
  // Needs both the label and the identifier, so it has to come after the two reads. An eA-light
  // card keeps its label as its name, other cards go through the prefix table.
  const std::string name = offer.light ? info : NameOf(offer.cardId);

  // The second SELECT is sent only when the first one fails. If neither application answers, the
  // function leaves before a key or PIN is registered.
  if (!SendHexApdu(channel, "00A4040C06D27600014602").Ok() &&
      !SendHexApdu(channel, "00A4040C06D27600004002").Ok())
    return 0;
  static_cast<void>(registrar.SetText(kQemCardApplicationText, name));
  static_cast<void>(registrar.SetText(kQemCardFolderNameItem, offer.cardId));

  std::string base64, bytes;
  CqemCertificate certificate;
  // The value that remains when the card is eA-light, or when its usage record cannot be selected
  // or read.
  LONG usage = 1;
  // An eA-light card skips the signature key, the usage record and the attribute files. Its
  // signature PIN is still registered at the end, with usage 1.
  if (!offer.light) {
    static_cast<void>(SendHexApdu(channel, kSelectSigG));
    // Rank 7 keeps the usage value in record 3 of file 0013, the others in record 1 of file 0015.
    // The file and the record have to be changed as a pair.
    const bool selected = SendHexApdu(channel, offer.rank7 ? "00A4020C020013" : "00A4020C020015").Ok();
    if (selected) {
      const CqemApduReply record = SendHexApdu(channel, offer.rank7 ? "00B2030400" : "00B2010400");
      if (record.Ok()) usage = UsageValue(record.data);
    }
    if (qem::cardapp::ReadShortFilePages(channel, 0x10, bytes) &&
        CertificateOf(bytes, base64, certificate))
      offer.RegisterQesKey(base64);
    // The three files are independent: one that cannot be selected, read or decoded is skipped,
    // and the loop goes on with the next.
    for (const char* fid : {"C001", "C002", "C003"}) {
      if (!SendHexApdu(channel, std::string("00A4020C02") + fid).Ok()) continue;
      if (!CqemSucceeded(CqemCardFileReader::ReadSelected(channel, bytes))) continue;
      if (!CertificateOf(bytes, base64, certificate)) continue;
      // The decode above serves as a check here, its Base64 text is not used. The file id is part
      // of the name, as in "attr<card id>_C001.cer", so the three files do not overwrite one
      // another.
      static_cast<void>(qem::cardapp::WriteAttributeCertificate(
          "attr" + offer.cardId + "_" + fid + ".cer", bytes));
    }
  }

  // Short file ids count within the current application, so ESIGN must replace SigG before file
  // 0x02 is read.
  static_cast<void>(SendHexApdu(channel, kQemSelectEsign));
  if (qem::cardapp::ReadShortFilePages(channel, 0x02, bytes) &&
      CertificateOf(bytes, base64, certificate))
    offer.RegisterEsignKey(base64, certificate, false);

  static_cast<void>(SendHexApdu(channel, kQemSelectEsign));
  // If reading by short id fails, the certificate is looked for under file id C500. Bytes that
  // were read but do not decode do not lead to this second attempt.
  bool read = qem::cardapp::ReadShortFilePages(channel, 0x01, bytes);
  if (!read) {
    const CqemApduReply select = SendHexApdu(channel, "00A4020C02C500");
    read = select.Ok() && CqemSucceeded(CqemCardFileReader::ReadSelected(channel, bytes));
  }
  if (read && CertificateOf(bytes, base64, certificate))
    offer.RegisterEsignKey(base64, certificate, true);

  // The steps build on one another and stop at the first failure: application, file, bytes,
  // certificate. The fourth certificate is optional, so a failure does not affect the result.
  if (offer.light && SendHexApdu(channel, kQemSelectEsign).Ok() &&
      SendHexApdu(channel, "00A4020C02C100").Ok() &&
      CqemSucceeded(CqemCardFileReader::ReadSelected(channel, bytes)) &&
      CertificateOf(bytes, base64, certificate))
    offer.RegisterCertificateOnly(base64);

  // Comes last because the usage value must have been read by then; it does not depend on whether
  // any key was registered.
  offer.RegisterPins(usage);
  return Answer(plResult, QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2dhba.dll", RegisterHealthProfessionalCard)
