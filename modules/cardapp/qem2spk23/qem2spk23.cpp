// qem2spk23: registers the SigG signature cards on STARCOS 2.3 (qem1spk23) behind the kernel's
// SigG view: the card's name, its storage name from the chip serial number, the signature PIN
// from the PIN information of EF 1F00, and one token per certificate of the kernel's SigG list,
// with the signature key's data for the nonRepudiation certificates.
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
#include "modules/cardapp/common/pkcs15_query_walker.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

namespace {

using Walker = CqemPkcs15QueryWalker;

constexpr const char* kCardName = "Signaturkarte (SPK2.3)";
constexpr const char* kSelectSigG = "00A4040C06D27600006601";
constexpr const char* kSelectPinInfo = "00A4020C021F00";
constexpr const char* kSigGPin = "SIGG;";
constexpr const char* kSigGFilePrefix = "00A4040C06D27600006601;00A4020C02";
constexpr WORD kSigning = 0x80, kNonRepudiation = 0x40, kEncipherment = 0x20;
constexpr LONG kQualifiedFlags = 3;

std::string HexByte(unsigned char b) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}

// One BER-TLV element at pos: tag (up to 3 bytes), content; false at the end, at tag 0 or when
// the element does not fit.
bool NextElement(std::string_view data, std::size_t& pos, unsigned& tag, std::string_view& value) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  if (pos >= data.size() || at(pos) == 0) return false;
  tag = at(pos++);
  if ((tag & 0x1F) == 0x1F) {
    for (int n = 0; n < 2 && pos < data.size(); ++n) {
      const unsigned b = at(pos++);
      tag = tag << 8 | b;
      if (!(b & 0x80)) break;
    }
  }
  if (pos >= data.size()) return false;
  std::size_t length = at(pos++);
  if (length & 0x80) {
    const std::size_t count = length & 0x7F;
    if (count == 0 || count > 3 || pos + count > data.size()) return false;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = length << 8 | at(pos++);
  }
  if (pos + length > data.size()) return false;
  value = data.substr(pos, length);
  pos += length;
  return true;
}

void RegisterPin(const CqemCardRegistrar& registrar, LONG format, const std::string& reference) {
  static_cast<void>(CqemRegisterPin(
      registrar, {.format = format,
                  .key = kSigGPin,
                  .preparation = kSelectSigG,
                  .reference = reference.c_str(),
                  .displayName = "SigG-PIN",
                  .minLength = 6,
                  .length = 8,
                  .maxLength = 8,
                  .padding = 0}));
}

// The PIN descriptions of A0: a VERIFY description of 81 starts a PIN; 52, 8A and 5F2F refine
// it; any other element registers it and is looked at afresh.
void ReadPinTemplate(const CqemCardRegistrar& registrar, std::string_view a0) {
  bool open = false;
  LONG format = 1;
  std::string reference;
  std::size_t pos = 0;
  unsigned tag = 0;
  std::string_view value;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
  while (NextElement(a0, pos, tag, value)) {
    if (open) {
      if (tag == 0x52 && value.size() == 4 && (byte(1) == 0x20 || byte(1) == 0x24)) {
        reference = HexByte(byte(3));
        continue;
      }
      if (tag == 0x8A && value.size() == 1) {
        reference = HexByte(byte(0));
        continue;
      }
      if (tag == 0x5F2F && value.size() == 2 && byte(0) == 0x80) {
        format = 5;
        continue;
      }
      RegisterPin(registrar, format, reference);
      open = false;
    }
    if (tag == 0x80 && value.size() == 4 && byte(1) == 0x20 && byte(3) == 0x81) {
      open = true;
      format = 1;
      reference = HexByte(byte(3));
    }
  }
  if (open) RegisterPin(registrar, format, reference);
}

// EF 1F00's templates: A0 holds the PIN descriptions, A1 to AB are passed over, anything else
// ends the reading.
void ReadPinInformation(const CqemCardRegistrar& registrar, std::string_view data) {
  std::size_t pos = 0;
  unsigned tag = 0;
  std::string_view value;
  while (NextElement(data, pos, tag, value)) {
    if (tag == 0xA0)
      ReadPinTemplate(registrar, value);
    else if (tag < 0xA1 || tag > 0xAB)
      break;
  }
}

// The card serial number's 5A value as upper-case hex; empty when the first element is none.
std::string StorageName(const CqemCardRegistrar& registrar) {
  std::string text;
  if (!registrar.GetText(QEMJOB_NP_SC_SERIALDATA, text) || text.empty()) return {};
  // The kernel hands the serial data over as Base64.
  CqemString encoded, bytes;
  encoded.SetText(text.c_str());
  if (!CqemSucceeded(bytes.Base64Decode(encoded)) || bytes.IsEmpty()) return {};
  const std::string_view data(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
  std::size_t pos = 0;
  unsigned tag = 0;
  std::string_view value;
  if (!NextElement(data, pos, tag, value) || tag != 0x5A || value.empty()) return {};
  std::string hex;
  for (char c : value) hex += HexByte(static_cast<unsigned char>(c));
  return hex;
}

void RegisterCertificates(const CqemCardRegistrar& registrar, const CqemCardEntryJob& query,
                          const std::string& atr, const std::string& cardId) {
  for (LONG n = 0; n < Walker::kListLimit; ++n) {
    if (!query.Select(QEMJOB_NP_QUERY_SIGGCERTIFICATE, n)) break;
    std::string value;
    CqemCertificate certificate;
    if (!query.GetText(QEMJOB_NP_QUERY_CERT_VALUE, value) ||
        !Walker::ParsesAsCertificate(value, certificate))
      continue;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) continue;
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, value));
    std::string path;
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_CERT_PATH, path));
    if (!path.empty()) {
      const std::string file = kSigGFilePrefix + path;
      static_cast<void>(job.Set(kQemKeyCertFileItem, file));
      if (Walker::Uses(certificate, kSigning | kNonRepudiation | kEncipherment)) {
        static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + file));
        if (Walker::Uses(certificate, kNonRepudiation)) {
          static_cast<void>(job.Set(kQemKeyPinsItem, kSigGPin));
          static_cast<void>(job.Set(kQemKeyDefaultPinItem, kSigGPin));
          static_cast<void>(job.Set(kQemKeyKindItem, 2));
          static_cast<void>(job.Set(kQemKeyUsageItem, kQualifiedFlags));
          static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, "0"));
          static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, "002281B606840184800112"));
        }
      }
    }
    static_cast<void>(job.Commit());
  }
}

DWORD RegisterSpk23Card(const CqemCardAppContext& context, const VARIANT& vValue,
                        LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  if (registrar.CardOsModuleName() != context.row->cardOsModule) return 0;
  std::string atr, cardId;
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_ATR, atr));
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, cardId));
  static_cast<void>(registrar.SetText(kQemCardApplicationText, kCardName));
  const std::string storage = StorageName(registrar);
  if (!storage.empty()) static_cast<void>(registrar.SetText(QEMJOB_NP_SC_FOLDERNAME, storage));
  LONG token = 0;
  if (!registrar.GetNumber(QEMJOB_NP_TOKEN_HANDLE, token)) {
    if (plResult) *plResult = static_cast<LONG>(QEM_E_MODULE_INCOMPLETE);
    return QEM_E_MODULE_INCOMPLETE;
  }
  CqemCardChannel channel(context.tokenInterface, static_cast<DWORD>(token));
  if (qem::cardapp::SendHexApdu(channel, kSelectSigG).Ok() &&
      qem::cardapp::SendHexApdu(channel, kSelectPinInfo).Ok()) {
    std::string data;
    if (CqemCardFileReader::ReadPkcs15(channel, {}, 0, 0, data) == QEM_S_OK)
      ReadPinInformation(registrar, data);
  }
  {
    const CqemCardEntryJob query(registrar, kQemCardJobCardData);
    if (query.IsOpen()) RegisterCertificates(registrar, query, atr, cardId);
  }
  if (plResult) *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2spk23.dll", RegisterSpk23Card)
