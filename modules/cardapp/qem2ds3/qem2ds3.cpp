// qem2ds3 and qem2ds2 (one source, QEM_SECCOS_DS2 chooses the second): register the savings
// banks' signature card on qem1seccos from the kernel's view of its SigG application: the card
// name (by the signature PIN's usage value), the storage name, one token per certificate with
// the key data of C000 and C500, the two PINs and the root-CA certificate of EF B000. A card
// without SigG certificates is accepted as unpersonalised with its names only. The two modules
// differ in their ATR lists and in the reader of the selected file.
#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/cardapp/common/card_commands.h"
#include "modules/cardapp/common/card_file_reader.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

using qem::cardapp::SendHexApdu;

namespace {

#ifdef QEM_SECCOS_DS2
// Chosen at compile time together with kSecond: the name identifies the module to the frame, while
// kSecond picks the ATR columns and the file reader. The two must change together.
constexpr const char* kFileName = "qem2ds2.dll";
constexpr bool kSecond = true;
#else
constexpr const char* kFileName = "qem2ds3.dll";
constexpr bool kSecond = false;
#endif

// SELECT by application identifier. It has to succeed before any of the EF selects used here,
// because those look for the file under the application that is current.
constexpr const char* kSelectSigG = "00A4040C06D27600006601";
// Two commands joined by a semicolon, the second cut off before its file identifier. Its length
// byte is 02, so exactly four hex digits must follow: path C000 gives "...;00A4020C02C000".
constexpr const char* kCertFilePrefix = "00A4040C06D27600006601;00A4020C02";
constexpr const char* kSeccosName =
    "SparkassenCard / GeldKarte mit elektronischer Signaturfunktion (SECCOS)";
constexpr const char* kQuorelName = "Quorel Massensignaturkarte";
constexpr const char* kUnpersonalised = "Unpersonalisierte Signaturkarte (Karte ohne Zertifikate)";
// Upper bound of the registration loop, so indexes 0 to 15 are tried even if the kernel would go
// on answering.
constexpr LONG kMaxCertificates = 16;

// ATR rows: 25 bytes under mask A (bytes 15 to 22 and the check byte free) or mask B (also
// byte 3); membership of each module's recognition, second- and third-generation lists.
struct AtrRow {
  // 50 hex digits, that is 25 bytes. The free positions are written as 00 here and are not
  // compared.
  const char* hex;
  bool maskB;
  bool ds3, ds3Second, ds3Third, ds2, ds2Second, ds2Third;
};
// A row may be on several lists at once. The bytes 23 and 24 matter: the 3BFF96 row with 0D0971
// occurs once with 0711 and once with 0701, and only the latter is on the second module's lists.
// Each row on a ds2 list is on the recognition list of qem2ds3 as well.
constexpr AtrRow kAtrRows[] = {
    {"3BFF1800FF8131FE4565631A02620000000000000000064100", false, true, false, true, false, false,
     false},
    {"3BFF9600FF8131FE4565630D09710000000000000000071100", false, true, false, true, false, false,
     false},
    {"3BFF9600FF8131FE4565631109720000000000000000071200", false, true, false, true, false, false,
     false},
    {"3BFF1800FF8131FE4565631106620000000000000000061300", false, true, false, false, true, false,
     false},
    {"3BFF1800FF8131FE4565630D07630000000000000000061500", false, true, false, false, true, false,
     false},
    {"3BFF1800FF8131FE4565631107640000000000000000061400", false, true, false, false, true, false,
     false},
    {"3BFF1800FF8131FE4565631107640000000000000000061900", false, true, false, false, true, false,
     false},
    {"3BFF1800FF8131FE4565630D08650000000000000000061600", false, true, false, false, true, false,
     false},
    {"3BFF1800FF8131FE4565631106400000000000000000050000", false, true, false, false, true, false,
     false},
    {"3BFF1800FF8131FE4565631108660000000000000000062000", false, true, true, false, true, true,
     false},
    {"3BFF1800FF8131FE4565631108430000000000000000053000", false, true, true, false, true, true,
     false},
    {"3BFF0000FF8131FE4565631901500000000000000000501200", true, true, true, false, true, true,
     false},
    {"3BFF1800FF8131FE4565631108500000000000000000060000", false, true, true, true, true, true,
     true},
    {"3BFF1800FF8131FE4565631108500000000000000000063000", false, true, false, true, false, false,
     false},
    {"3BFF9600FF8131FE4565630607520000000000000000064000", false, true, false, true, false, false,
     false},
    {"3BFF9600FF8131FE4565630D09710000000000000000070100", false, true, true, true, true, true,
     true},
    {"3BFF9600FF8131FE4565631109720000000000000000070200", false, true, true, true, true, true,
     true},
};

enum class List { Recognition, Second, Third };

// Since kSecond is a constant, each module sees just its own three columns, and a row that is
// false in its recognition column never gets its card accepted.
bool OnList(const AtrRow& row, List list) {
  switch (list) {
    case List::Recognition:
      return kSecond ? row.ds2 : row.ds3;
    case List::Second:
      return kSecond ? row.ds2Second : row.ds3Second;
    case List::Third:
      return kSecond ? row.ds2Third : row.ds3Third;
  }
  return false;
}

// Compares one ATR, as raw bytes, with one row. Any length other than 25 fails before the
// comparison, so the loop can index both sides without further checks.
bool Matches(const std::string& atr, const AtrRow& row) {
  BYTE bytes[25];
  DWORD length = 0;
  if (atr.size() != 25 || !qemCardHexDecode(row.hex, bytes, sizeof bytes, &length) || length != 25)
    return false;
  for (std::size_t i = 0; i < 25; ++i) {
    // The index counts from 0, so 14 to 21 are bytes 15 to 22, 24 is the check byte and 2 is byte
    // 3. The check byte is computed over the bytes before it and changes with the free ones, so it
    // cannot be compared either.
    const bool free = (i >= 14 && i <= 21) || i == 24 || (row.maskB && i == 2);
    if (!free && static_cast<BYTE>(atr[i]) != bytes[i]) return false;
  }
  return true;
}

bool OnAnyRow(const std::string& atr, List list) {
  for (const AtrRow& row : kAtrRows)
    if (OnList(row, list) && Matches(atr, row)) return true;
  return false;
}

// The current file, by this module's reader.
bool ReadCurrent(CqemCardChannel& channel, std::string& out) {
  // Works on whatever file the channel selected last; the caller must have sent a successful
  // SELECT for it just before.
  const DWORD rc = kSecond ? CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, out)
                           : CqemCardFileReader::ReadSelected(channel, out);
  return CqemSucceeded(rc);
}

// One BER-TLV element (tags of one or two bytes, short and 81/82 lengths).
struct Element {
  unsigned tag = 0;
  // Offsets into the file's string, not pointers. The content offset lies behind the tag and
  // length bytes.
  std::size_t content = 0, length = 0;
};

// Reads the element at `at`, bounded by `end`, so the same function walks a whole file or the
// inside of one template. `at` moves past the element only on success; `out` counts only when true
// is returned. Example: 5F 2F 02 00 13 at offset 0 gives tag 5F2F, content 3, length 2, and `at`
// becomes 5.
bool ReadElement(const std::string& data, std::size_t& at, std::size_t end, Element& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  if (at + 2 > end) return false;
  std::size_t p = at;
  out.tag = byte(p++);
  // Five set low bits announce a further tag byte: 5F is followed by 2F and becomes 5F2F, while A0
  // and 80 stand alone.
  if ((out.tag & 0x1F) == 0x1F) {
    if (p >= end) return false;
    out.tag = out.tag << 8 | byte(p++);
  }
  if (p >= end) return false;
  std::size_t length = byte(p++);
  if (length == 0x81 || length == 0x82) {
    // 81 and 82 tell how many length bytes follow: 82 01 10 has two of them and means 0x0110, or
    // 272 bytes.
    const std::size_t n = length - 0x80;
    if (p + n > end) return false;
    length = 0;
    for (std::size_t i = 0; i < n; ++i) length = length << 8 | byte(p++);
  } else if (length > 0x7F) {
    // Refuses the indefinite form 80 and lengths of three or more bytes. The length therefore
    // stays at or below 65535, and the sum in the next check cannot overflow.
    return false;
  }
  if (p + length > end) return false;
  out.content = p;
  out.length = length;
  at = p + length;
  return true;
}

// The signature PIN's usage value from EF 1F00: the low nibble of the last 5F2F (x1..) in an
// A0 template that starts with PIN 81's VERIFY header. No such template, or a file that does
// not parse, gives 1: an unbounded count would leave a qualified PIN open for 255 signatures.
LONG UsageValue(const std::string& file) {
  // -1 stands for "nothing found" and must stay distinct from 0, which is a real value and later
  // selects the other card name.
  LONG value = -1;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
  for (std::size_t at = 0; at < file.size();) {
    Element top;
    // An element that cannot be read ends the walk, but a value found in an earlier template is
    // kept.
    if (!ReadElement(file, at, file.size(), top)) break;
    // `at` is already behind the element here, so skipping a foreign template still moves the walk
    // forward.
    if (top.tag != 0xA0) continue;
    std::size_t inner = top.content;
    const std::size_t end = top.content + top.length;
    Element header;
    // The header's four bytes are a command's CLA, INS, P1 and P2. 80 04 00 20 00 81 passes: INS
    // 20 is VERIFY and P2 81 is the signature PIN. Templates for another PIN are skipped.
    if (!ReadElement(file, inner, end, header) || header.tag != 0x80 || header.length != 4 ||
        byte(header.content + 1) != 0x20 || byte(header.content + 3) != 0x81)
      continue;
    // Continues behind the header and stops at the first element that is not 5F2F. An item 5F2F 02
    // 00 13 has high nibble 1 and gives 3; 00 23 is passed over and leaves the earlier value.
    for (Element item; ReadElement(file, inner, end, item) && item.tag == 0x5F2F;)
      if (item.length == 2 && (byte(item.content + 1) >> 4) == 1)
        value = byte(item.content + 1) & 0x0F;
  }
  return value < 0 ? 1 : value;
}

// Leaves the certificate decoded, which the callers need before they ask it for its status text or
// key usage. The DER bytes must be in m_der before Decode runs.
bool Decoded(const std::string& base64, CqemCertificate& certificate) {
  CqemString text;
  text.SetText(base64.c_str());
  return CqemSucceeded(certificate.m_der.Base64Decode(text)) && CqemSucceeded(certificate.Decode());
}

// Describes one of the two PINs. `usage` counts for the signature PIN only: a value of 1 gives the
// limits 1, 1, 0, while the other PIN has 255, 0, 0 whatever is passed.
void RegisterPin(const CqemCardRegistrar& registrar, bool signature, LONG usage) {
  // Each scope's use limit (qualified signature, other signature, decryption) differs by PIN.
  const std::array<LONG, 3> limits =
      signature ? std::array<LONG, 3>{usage, usage, 0} : std::array<LONG, 3>{255, 0, 0};
  // The key must equal the text put into the PIN items of the key entries, "SIGG;" or "03;", since
  // that is how an entry names its PIN. 129 is hexadecimal 81, and the VERIFY header ends in the
  // same reference. The result is dropped, so a failed PIN registration does not change the card's
  // answer.
  static_cast<void>(CqemRegisterPin(
      registrar,
      {.format = signature ? 5 : 1,
       .key = signature ? "SIGG;" : "03;",
       .functions = 7,
       .preparation = kSelectSigG,
       .referenceId = signature ? "129" : "3",
       .reference = signature ? "81" : "03",
       .displayName = qem::cardapp::PinNameText(signature ? qem::cardapp::PinName::kSignature
                                                          : qem::cardapp::PinName::kCsaPassword),
       .verifyHeader = signature ? "00200081" : "00200003",
       .minLength = 6,
       .maxLength = signature ? 12 : 8,
       .useLimits = limits}));
}

// Hands the same status to the return value and, if the caller passed one, to the result pointer.
DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// Checks the card first and writes afterwards: each early answer except the one for an
// unpersonalised card comes before the first SetText or Commit, so a refused card gets neither
// names nor entries from here.
DWORD RegisterSeccosCard(const CqemCardAppContext& context, const VARIANT& vValue, LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  if (registrar.CardOsModuleName() != context.row->cardOsModule) return Answer(plResult, 0);
  std::string atrText, atr;
  if (!registrar.GetText(QEMJOB_NP_SC_ATR, atrText)) return Answer(plResult, 0);
  BYTE atrBytes[64];
  DWORD atrLength = 0;
  if (!qemCardHexDecode(atrText, atrBytes, sizeof atrBytes, &atrLength)) return Answer(plResult, 0);
  // Assigned with an explicit length because an ATR contains zero bytes that would end a C string.
  atr.assign(reinterpret_cast<const char*>(atrBytes), atrLength);
  if (!OnAnyRow(atr, List::Recognition)) return Answer(plResult, 0);

  const std::string* settings = context.settings;
  // Third is tested first because some rows are on both lists. Such a card must use the third
  // generation's digest setting, not the second's.
  const bool third = OnAnyRow(atr, List::Third);
  const bool second = !third && OnAnyRow(atr, List::Second);
  // Settings 0, 1 and 2 hold the digest for first, second and third generation, and setting 3 the
  // scheme, so the context has to supply at least four texts.
  const LONG digest = qem::cardapp::DigestIdSecondOrder(settings[third ? 2 : second ? 1 : 0]);
  const char* scheme = qem::cardapp::SchemeText(settings[3]);

  std::string cardId;
  const bool haveId = registrar.GetText(QEMJOB_NP_SC_NAME, cardId);
  // A card name of 20 characters is cut to its characters 9 to 18: "01234567890123456789" is
  // stored as "8901234567". Any other length is used whole. The container texts below keep the
  // uncut name.
  const std::string storeName = haveId && cardId.size() == 20 ? cardId.substr(8, 10) : cardId;

  LONG token = 0;
  if (!registrar.GetNumber(QEMJOB_NP_TOKEN_HANDLE, token))
    return Answer(plResult, QEM_E_MODULE_INCOMPLETE);
  CqemCardChannel channel(context.tokenInterface, static_cast<DWORD>(token));

  LONG state = 0;
  if (!registrar.GetNumber(QEMJOB_NP_SC_FLAGS, state)) return Answer(plResult, 0);
  // Leaves before this function sends any command to the card, so no PIN, key or root certificate
  // is registered here.
  if (!(state & kQemCardStateSigG)) {
    static_cast<void>(registrar.SetText(kQemCardApplicationText, kUnpersonalised));
    static_cast<void>(registrar.SetText(QEMJOB_NP_SC_FOLDERNAME, storeName));
    return Answer(plResult, QEM_S_OK);
  }

  // Stays at 1 when a select or the read fails, the same cautious value that UsageValue gives for
  // a file without a match.
  LONG usage = 1;
  if (SendHexApdu(channel, kSelectSigG).Ok() && SendHexApdu(channel, "00A4020C021F00").Ok()) {
    std::string file;
    if (ReadCurrent(channel, file)) usage = UsageValue(file);
  }

  const CqemCardEntryJob query(registrar, kQemCardJobCardData);
  if (!query.IsOpen()) return Answer(plResult, 0);
  {
    std::string base64;
    CqemCertificate certificate;
    CqemString subject;
    // The entry with index 1 must exist, decode and yield a status text containing the given name,
    // compared with case. Otherwise the card is refused, whatever its ATR said.
    if (!query.Select(QEMJOB_NP_QUERY_SIGGCERTIFICATE, 1) ||
        !query.GetText(QEMJOB_NP_QUERY_CERT_VALUE, base64) || !Decoded(base64, certificate) ||
        !CqemSucceeded(certificate.BuildStatusText(102, subject)) ||
        std::string_view(subject.GetText(), subject.GetLength()).find("Quorel") ==
            std::string_view::npos)
      return Answer(plResult, 0);
  }
  // Only a usage value of exactly 0, read from the card, selects the second name. A failed read
  // leaves 1 and so the first.
  static_cast<void>(registrar.SetText(kQemCardApplicationText, usage != 0 ? kSeccosName : kQuorelName));
  static_cast<void>(registrar.SetText(QEMJOB_NP_SC_FOLDERNAME, storeName));

  // The first index that cannot be selected ends the loop, whereas an entry whose certificate is
  // missing or does not decode is skipped and the next one is tried.
  for (LONG i = 0; i < kMaxCertificates; ++i) {
    if (!query.Select(QEMJOB_NP_QUERY_SIGGCERTIFICATE, i)) break;
    std::string base64, path;
    CqemCertificate certificate;
    if (!query.GetText(QEMJOB_NP_QUERY_CERT_VALUE, base64) || !Decoded(base64, certificate))
      continue;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) continue;
    // Without its certificate the entry is nothing to register.
    if (CqemIsErrorCode(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, base64))) continue;
    // Without a path the entry is still committed, but with its certificate alone.
    if (query.GetText(QEMJOB_NP_QUERY_CERT_PATH, path) && !path.empty()) {
      const std::string certFile = kCertFilePrefix + path;
      static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
      // The container and key data depend on this key usage test. A certificate that fails it
      // keeps only its certificate and file items.
      if (CqemSucceeded(certificate.HasKeyUsage(0xE0, 1))) {
        static_cast<void>(
            job.Set(QEMJOB_NP_TOKEN_CONTAINER, atrText + ";" + cardId + ";" + certFile));
        if (path == "C000") {
          static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
          static_cast<void>(job.Set(kQemKeyKindItem, 2));
          static_cast<void>(job.Set(kQemKeyUsageItem, 3));
          static_cast<void>(job.Set(kQemKeyDigestItem, digest));
          // The padding scheme is set for third-generation cards only; on the others the item
          // stays unset.
          if (third) static_cast<void>(job.Set(QEMJOB_NP_KEY_ALGPADDING, scheme));
          static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "SECCOS"));
          static_cast<void>(job.Set(kQemKeyPinsItem, "SIGG;"));
          static_cast<void>(job.Set(kQemKeyDefaultPinItem, "SIGG;"));
        } else if (path == "C500") {
          static_cast<void>(job.Set(kQemKeyCertFileItem, certFile));
          static_cast<void>(job.Set(kQemKeyKindItem, 3));
          static_cast<void>(job.Set(kQemKeyUsageItem, 0x31100));
          static_cast<void>(job.Set(kQemKeyPinsItem, "03;"));
          static_cast<void>(job.Set(kQemKeyDefaultPinItem, "03;"));
          static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, kSelectSigG));
          // Sets the key for authentication before signing: 84 01 82 names key 82, and the sign
          // command 00880082 ends in the same reference. The two texts must be changed together.
          static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, "002241A406840182800105"));
          static_cast<void>(job.Set(QEMJOB_NP_SIGN_COMMAND, "00880082"));
          static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, "PI1"));
          // Chooses the key for deciphering by the same kind of command, here with key reference
          // 80 instead of 82.
          static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, "002241B80684018280011A"));
        }
      }
    }
    static_cast<void>(job.Commit());
  }
  // Runs after the loop even if no entry was committed, so a card that got this far is offered
  // with both PINs.
  RegisterPin(registrar, true, usage);
  RegisterPin(registrar, false, usage);

  // The application is selected again because EF B000 is looked for under the current one, and the
  // steps since the first select need not have left it in place.
  if (SendHexApdu(channel, kSelectSigG).Ok() && SendHexApdu(channel, "00A4020C02B000").Ok()) {
    std::string file;
    CqemCertificate root;
    CqemString text;
    // The file must decode as a certificate before it is encoded for the entry. A failure at any
    // step leaves out the root certificate only; the card still answers success.
    if (ReadCurrent(channel, file) &&
        CqemSucceeded(root.m_der.SetBytes(file.data(), static_cast<DWORD>(file.size()))) &&
        CqemSucceeded(root.Decode()) && CqemSucceeded(text.Base64Encode(root.m_der, nullptr, 0))) {
      CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
      if (job.IsOpen()) {
        static_cast<void>(
            job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, std::string(text.GetText(), text.GetLength())));
        static_cast<void>(job.Commit());
      }
    }
  }
  return Answer(plResult, QEM_S_OK);
}

}  // namespace

QEM_CARDAPP_EXPORTS(kFileName, RegisterSeccosCard)
