// qem2vt: registers the Varentek signature card (a TCOS card with a SigG and an NKS
// application). It works on the kernel's token entries of the card's certificate files: each
// file is looked up on the card entry (read from the card when the entry has none yet) and the
// entry's values are set in place. The card is claimed when its chip serial number has the
// issuer's prefix and a certificate shows the issuer; then it gets its name, the usage flags and
// its three PINs.
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/common/user_language.h"
#include "platform/contract/cardapp_ids.h"

namespace {

constexpr const char* kSelectSigG = "00A4040C06D27600006601";
constexpr const char* kSelectNks = "00A4040C07D2760000030102";
constexpr std::string_view kCardIdPrefix = "894901723";
constexpr const char* kSigGPin = "SIGG1;";
constexpr const char* kNksPins = "GLOBAL0;NKS1;";
constexpr const char* kGlobalPin = "GLOBAL0;";
constexpr LONG kOutOfLists = static_cast<LONG>(0x80000000u);

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || prefix.empty()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// One row of the token table: the file, and the values its entry gets.
struct TokenRow {
  bool nks;
  WORD fid;
  bool outOfLists;  // EXTFLAGS 0x80000000
  LONG kind;
  const char* signMode;
  const char* decipherMode;  // null: left as it is
};

constexpr TokenRow kTokens[] = {
    {false, 0xC000, false, 2, "0", nullptr}, {false, 0x4331, false, 2, "0", nullptr},
    {false, 0x4332, false, 2, "0", nullptr}, {false, 0x4333, false, 2, "0", nullptr},
    {true, 0xC000, true, 2, "0", nullptr},   {true, 0x4331, false, 2, "0", nullptr},
    {true, 0x4332, false, 2, "0", nullptr},  {true, 0x4333, false, 2, "0", nullptr},
    {true, 0xC200, true, 3, "1", "1"},       {true, 0x43B1, false, 3, "1", "1"},
    {true, 0x43B2, false, 3, "1", "1"},      {true, 0x43B3, false, 3, "1", "1"},
    {true, 0xC100, true, 3, "2", "1"},       {true, 0x4371, false, 3, "2", "1"},
    {true, 0x4372, false, 3, "2", "1"},      {true, 0x4373, false, 3, "2", "1"},
};

std::string CertFile(const TokenRow& row) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string path = std::string(row.nks ? kSelectNks : kSelectSigG) + ";00A4020C02";
  for (int shift = 12; shift >= 0; shift -= 4) path.push_back(kDigits[(row.fid >> shift) & 0xF]);
  return path;
}

// The subject (102) or issuer (103) name text of a token's certificate; false when there is
// none or no certificate.
bool NameText(const CqemCardEntryJob& token, DWORD property, std::string& out) {
  std::string base64;
  if (!token.GetText(QEMJOB_NP_TOKEN_CERTIFICATE, base64)) return false;
  CqemCertificate certificate;
  CqemString text64;
  text64.SetText(base64.c_str());
  if (!CqemSucceeded(certificate.m_der.Base64Decode(text64)) ||
      !CqemSucceeded(certificate.Decode()))
    return false;
  CqemString text;
  if (!CqemSucceeded(certificate.BuildStatusText(property, text))) return false;
  out.assign(text.GetText(), text.GetLength());
  return true;
}

bool DigitsAndBlanksOnly(std::string_view text) {
  for (char c : text)
    if (!(c >= '0' && c <= '9') && c != ' ') return false;
  return true;
}

void RegisterPins(const CqemCardRegistrar& registrar) {
  {
    static_cast<void>(CqemRegisterPin(
        registrar, {.key = kSigGPin,
                    .functions = 23,
                    .preparation = kSelectSigG,
                    .referenceId = "129",
                    .reference = "81",
                    .displayName = "SigG-PIN",
                    .verifyHeader = "00200081",
                    .minLength = 6,
                    .maxLength = 16,
                    .useLimitCount = 2}));
  }
  {
    static_cast<void>(CqemRegisterPin(
        registrar, {.key = "GLOBAL1;",
                    .preparation = kSelectNks,
                    .referenceId = "1",
                    .reference = "01",
                    .displayName = "PUK",
                    .minLength = 6,
                    .maxLength = 16}));
  }
  static_cast<void>(CqemRegisterPin(
      registrar, {.key = kGlobalPin,
                  .functions = 31,
                  .puk = "GLOBAL1;",
                  .preparation = kSelectNks,
                  .referenceId = "0",
                  .reference = "00",
                  .displayName = qem::cardapp::GlobalPinName(),
                  .verifyHeader = "00200000",
                  .minLength = 6,
                  .maxLength = 16,
                  .useLimitCount = 3}));
}

DWORD RegisterVarentekCard(const CqemCardAppContext& context, const VARIANT& vValue,
                           LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  LONG token = 0;
  if (!registrar.GetNumber(QEMJOB_NP_TOKEN_HANDLE, token)) {
    if (plResult) *plResult = static_cast<LONG>(QEM_E_MODULE_INCOMPLETE);
    return QEM_E_MODULE_INCOMPLETE;
  }
  std::string cardId;
  if (!registrar.GetText(QEMJOB_NP_SC_NAME, cardId) || !StartsWithNoCase(cardId, kCardIdPrefix))
    return 0;

  DWORD answer = QEM_S_OK;
  bool recognised = false;
  // The certificate files of the tokens found, in the order of the lookups, and those that get
  // usage flags.
  std::vector<std::string> found;
  std::string sigg, nks4331, nks43B1, nks43B2, exchange;
  for (const TokenRow& row : kTokens) {
    const std::string path = CertFile(row);
    CqemCardEntryJob entry(registrar, kQemCardJobCertificateToken);
    if (!entry.IsOpen() || !CqemSucceeded(entry.SetForResult(kQemKeyCertFileItem, path)))
      continue;
    found.push_back(path);
    if (row.outOfLists) static_cast<void>(entry.Set(kQemKeyNumberItem, kOutOfLists));
    static_cast<void>(entry.Set(kQemKeyKindItem, row.kind));
    static_cast<void>(entry.Set(kQemKeyPinsItem, row.nks ? kNksPins : kSigGPin));
    static_cast<void>(entry.Set(kQemKeyDefaultPinItem, row.nks ? kGlobalPin : kSigGPin));
    static_cast<void>(entry.Set(QEMJOB_NP_SIGN_MODE, row.signMode));
    if (row.decipherMode)
      static_cast<void>(entry.Set(QEMJOB_NP_DECIPHER_MODE, row.decipherMode));
    if (row.nks) static_cast<void>(entry.Set(QEMJOB_NP_PRECOMMANDS, kSelectNks));

    std::string text;
    if (!row.nks && row.fid == 0xC000) sigg = path;
    if (row.nks && row.fid == 0x4331) {
      nks4331 = path;
      if (!NameText(entry, 103, text))
        answer = 0;
      else if (StartsWithNoCase(text, "VARENTEK CA"))
        recognised = true;
    }
    if (row.nks && row.fid == 0x43B1) nks43B1 = path;
    if (row.nks && row.fid == 0x43B2) {
      nks43B2 = path;
      if (!recognised) {
        recognised = true;
        if (!NameText(entry, 102, text))
          answer = 0;
        else if (!DigitsAndBlanksOnly(text))
          recognised = false;
      }
    }
    if (row.nks && row.fid == 0x4371 && recognised) exchange = path;
  }
  if (exchange.empty()) exchange = nks43B2;
  if (answer == 0 || !recognised) return 0;

  static_cast<void>(registrar.SetText(kQemCardApplicationText, "Varentek-Card"));
  const auto setFlags = [&](const std::string& path, LONG flags) {
    if (path.empty()) return;
    CqemCardEntryJob entry(registrar, kQemCardJobCertificateToken);
    if (entry.IsOpen() && CqemSucceeded(entry.SetForResult(kQemKeyCertFileItem, path)))
      static_cast<void>(entry.Set(kQemKeyUsageItem, flags));
  };
  setFlags(sigg, 3);
  setFlags(nks4331, 0x100);
  setFlags(nks43B1, 0x30000);
  setFlags(exchange, 0x1000);
  // The card's own certificates ("NKS ", "VSC ", or without a subject text) are offered for
  // no usage, whatever the table gave them.
  for (auto path = found.rbegin(); path != found.rend(); ++path) {
    CqemCardEntryJob entry(registrar, kQemCardJobCertificateToken);
    if (!entry.IsOpen() || !CqemSucceeded(entry.SetForResult(kQemKeyCertFileItem, *path)))
      continue;
    std::string base64, subject;
    if (!entry.GetText(QEMJOB_NP_TOKEN_CERTIFICATE, base64)) continue;  // no certificate image
    if (!NameText(entry, 102, subject) || StartsWithNoCase(subject, "NKS ") ||
        StartsWithNoCase(subject, "VSC "))
      static_cast<void>(entry.Set(kQemKeyUsageItem, 0));
  }
  RegisterPins(registrar);
  return QEM_S_OK;  // *plResult carries only the incomplete module's code
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2vt.dll", RegisterVarentekCard)
