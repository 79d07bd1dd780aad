// Smart-card logon preparation: the card types, the card number and the certificates of the card,
// the logon certificate.
#include "csp/logon_preparation.h"

#include <array>
#include <cstring>

#include "csp/csp_context.h"
#include "csp/csp_ids.h"
#include "csp/kernel_road.h"
#include "csp/provider_state.h"
#include "csp/reader_access.h"
#include "platform/certstore/cert_revocation.h"
#include "platform/contract/window_classes.h"
#include "platform/os/profile.h"
#include "platform/ui/window.h"

namespace csp {

namespace {

// Reads a smart card directly, without the kernel, to find the certificate for a Windows logon.
// PrepareLogon first applies the settings, then connects to the reader named by the context, and
// CardTypeOf turns the card's ATR into a type number. That number steers ReadGid and
// ReadCertificates, which send the select commands of that card type. TakeCertificate collects
// what they find in the CqemReaderAccess and marks the logon certificate by its index. The order
// matters: the card must be connected before it is read, and the container name is put together
// last from the ATR, the card number and the select path.
struct CardTypeRow {
  const char* pattern;
  const char* mask;
  int type;
  const char* name;
};

// The first row whose length equals the ATR's and whose pattern equals the masked ATR.
const std::array<CardTypeRow, 6> kCardTypes{{
    {"3BBA96008131865D0064000002033180900000", "FFFFFFFFFFFFFFFFFFFF0000FFFFFFFFFFFF00", 1,
     "TCOS 2.03"},
    {"3B9FB7C02031FE5D00640000030131C073F701D000900000",
     "FFFFFFFFFFFFFFFFFFFF0000FFFFFFFFFFFFFFFFFFFFFF00", 2, "TCOS 3.0 T=0"},
    {"3BBF96008131FE5D00640000030131C073F701D000900000",
     "FFFFFFFFFFFFFFFFFFFF0000FFFFFFFFFFFFFFFFFFFFFF00", 2, "TCOS 3.0"},
    {"3BF2180002C10A31FE58C80874", "FFFFFFFFFFFFFFFFFFFFFFFFFF", 3, "CardOS M4.3B"},
    {"3BF2180002C10A31FE58C80B77", "FFFFFFFFFFFFFFFFFFFFFFFFFF", 4, "CardOS V4.2 C"},
    {"3BD21802C10A31FE58C80D51", "FFFFFFFFFFFFFFFFFFFFFFFF", 5, "CardOS V4.4"},
}};

// Clearing bit 0x20 makes small letters capital, so 'b' and 'B' both give 11. The input must be a
// hex digit; nothing is checked here.
int HexDigit(char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; }

BYTE HexByte(const char* at) { return static_cast<BYTE>(HexDigit(at[0]) * 16 + HexDigit(at[1])); }

constexpr char kNksAid[] = "00A4040C07D2760000030102";
constexpr char kSelectMaster[] = "00A4000C";
constexpr DWORD kRevocationRetrievalMs = 10000;
constexpr DWORD kRevocationFreshnessSeconds = 1;

// A missing file or key gives an empty string, which PrepareLogon takes as no restriction.
std::string Setting(const std::string& ini, const char* key) {
  char value[1026] = {};
  (void)GetPrivateProfileStringA("logon", key, "", value, sizeof value, ini.c_str());
  return value;
}

// The lengths are compared first because StartsWithNoCase alone would also accept a longer text
// that begins with b.
bool NoCaseEqual(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && StartsWithNoCase(a, b);
}

// Whether the revocation check reports the certificate revoked: 10 s for the CRL, which must
// be fresh to clear it. No revocation information (offline, no distribution point, no issuer
// in the stores) is not a revocation.
bool ReportedRevoked(const std::string& der) {
  PCCERT_CONTEXT context = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  // Data that Windows cannot read as a certificate counts as not revoked.
  if (!context) return false;
  CERT_REVOCATION_PARA para{};
  para.cbSize = sizeof para;
  para.dwUrlRetrievalTimeout = kRevocationRetrievalMs;
  para.fCheckFreshnessTime = TRUE;
  para.dwFreshnessTime = kRevocationFreshnessSeconds;
  CERT_REVOCATION_STATUS status{};
  status.cbSize = sizeof status;
  void* contexts[] = {const_cast<CERT_CONTEXT*>(context)};
  const BOOL good = CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE, 1,
                                         contexts, 0, &para, &status);
  (void)CertFreeCertificateContext(context);
  return !good && status.dwError == CRYPT_E_REVOKED;
}

// One certificate file: read, parsed, tested for smart-card logon; a revoked logon certificate
// stays in the list but never becomes the logon certificate.
void TakeCertificate(CqemReaderAccess& access, const std::string& path) {
  std::string der;
  // Reads whatever file is selected at the moment, so the caller must have selected it just
  // before. The path is not used for reading, only recorded.
  if (!CqemSucceeded(access.ReadObject(der, 0)) || der.empty()) return;
  CqemCardCertificate entry;
  if (!entry.certificate.Parse(der)) return;
  entry.path = path;
  access.certificates.push_back(std::move(entry));
  // The index is that of the entry just added, so the third certificate gives 2, and a later match
  // replaces an earlier one. The revocation check comes second because it can take seconds and
  // matters only for logon certificates.
  if (access.certificates.back().certificate.HasExtendedKeyUsage(kSmartCardLogonOid) &&
      !ReportedRevoked(der))
    access.logonCertificate = static_cast<LONG>(access.certificates.size() - 1);
}

// The TCOS types read the number from a file, the CardOS types ask for it with one command. On any
// failure gid and readableGid stay as they were.
void ReadGid(CqemReaderAccess& access, int type) {
  std::string data;
  if (type == 1 || type == 2) {
    if (!access.SendHex(kSelectMaster) || !access.SendHex("00A4020C022F02") ||
        !CqemSucceeded(access.ReadBinary(data, 0)))
      return;
    // EF.GDO: the first element, tag 5A, is the card number.
    if (data.size() < 2 || static_cast<BYTE>(data[0]) != 0x5A) return;
    // The cast to BYTE keeps a length of 0x80 or more from turning negative before it is widened.
    const size_t length = static_cast<BYTE>(data[1]);
    if (data.size() < 2 + length) return;
    access.gid = HexText(data.substr(2, length));
    // The readable number drops the last hex digit: 5A 0A and ten bytes give 20 digits in gid and
    // 19 here. The test for empty avoids 0 - 1 on an unsigned size.
    access.readableGid = access.gid.substr(0, access.gid.empty() ? 0 : access.gid.size() - 1);
  } else if (type >= 3 && type <= 5) {
    std::string response;
    BYTE sw1 = 0, sw2 = 0;
    // The explicit length 5 is needed because the command starts and ends with a zero byte;
    // without it the string would be empty.
    if (CqemSucceeded(access.Transmit(std::string("\x00\xCA\x01\x81\x00", 5), response, sw1, sw2)) &&
        sw1 == 0x90 && response.size() == 34) {
      // Only the first 8 of the 34 bytes are the number, which makes 16 hex digits.
      access.gid = HexText(response.substr(0, 8));
      access.readableGid = access.gid;
    }
  }
}

void ReadCertificates(CqemReaderAccess& access, int type) {
  // The text form of the three selects that types 3 to 5 send one by one below. It only goes into
  // the recorded path, so it must be changed together with them.
  const std::string cardos = "00A40000023F0000,00A4010002501500,00A4010002430400";
  switch (type) {
    case 1:
      if (!access.SendHex(kSelectMaster) || !access.SendHex(kNksAid)) return;
      // All six files are tried; one that cannot be selected is skipped without ending the search.
      for (const char* file : {"4331", "4332", "43B1", "43B2", "4371", "4372"})
        if (access.SendHex(std::string("00A4020C02") + file))
          TakeCertificate(access, std::string(kNksAid) + ";00A4020C02" + file);
      return;
    case 2:
      if (access.SendHex(kNksAid) && access.SendHex("00A4020C02C201"))
        TakeCertificate(access, std::string(kNksAid) + ";00A4020C02C201");
      return;
    case 3:
      if (!access.SendHex("00A40000023F0000") || !access.SendHex("00A4010002501500") ||
          !access.SendHex("00A4010002430400"))
        return;
      // The second file is tried only when the first cannot be selected, not when the first holds
      // no usable certificate.
      if (access.SendHex("00A4020002C70E00"))
        TakeCertificate(access, cardos + ";00A4020002C70E00");
      else if (access.SendHex("00A4020002430100"))
        TakeCertificate(access, cardos + ";00A4020002430100");
      return;
    case 4:
    case 5:
      if (access.SendHex("00A40000023F0000") && access.SendHex("00A4010002501500") &&
          access.SendHex("00A4010002430400") && access.SendHex("00A4020002430100"))
        TakeCertificate(access, cardos + ";00A4020002430100");
      return;
    default:
      return;
  }
}

}  // namespace

int CardTypeOf(const std::string& atr, std::string* name) {
  for (const CardTypeRow& row : kCardTypes) {
    // Two hex digits stand for one byte, so a pattern of 26 digits fits only an ATR of 13 bytes.
    const size_t length = std::strlen(row.pattern) / 2;
    if (atr.size() != length) continue;
    bool match = true;
    // A mask byte of 00 makes the card's byte 0, so the pattern must have 00 there too and any
    // value matches. A new row needs a mask as long as its pattern.
    for (size_t i = 0; match && i < length; ++i)
      match = (static_cast<BYTE>(atr[i]) & HexByte(row.mask + 2 * i)) == HexByte(row.pattern + 2 * i);
    if (!match) continue;
    if (name) *name = row.name;
    return row.type;
  }
  // Without a match, name is left untouched.
  return 0;
}

void PrepareLogon(CqemCspContext& context, CqemReaderAccess& access) {
  const std::string ini = ModuleFolder() + "qemcspx.ini";
  // Cleared before the first return, so a skipped or failed preparation never leaves the
  // certificate of an earlier card chosen.
  access.logonCertificate = -1;
  access.certificates.clear();
  const bool kernelRuns = FindWindowA(kQemKernelWindowClass, nullptr) != nullptr;
  const std::string primary = Setting(ini, "primary");
  const std::string users = Setting(ini, "users");
  const std::string applications = Setting(ini, "applications");
  if (kernelRuns && NoCaseEqual(primary, "only")) return;
  if (!users.empty() && users.find(context.userName) == std::string::npos) return;
  if (!applications.empty() && applications.find(context.processName) == std::string::npos) return;

  (void)access.ListReaders();
  // Cuts the four characters in front and the one behind: "\\.\Reader 0\" has 13 characters and
  // gives the 8 of "Reader 0". Names of five characters or fewer give an empty reader name.
  std::string reader = context.containerName.size() > 5
                           ? context.containerName.substr(4, context.containerName.size() - 5)
                           : std::string();
  const LONG index = access.FindReader(reader);
  if (index >= 0 && CqemSucceeded(access.Connect(index))) {
    access.logonReader = index;
    access.atrText = HexText(access.Atr());
    // An unknown card gives type 0, for which both reading steps do nothing.
    const int type = CardTypeOf(access.Atr());
    ReadGid(access, type);
    ReadCertificates(access, type);
    (void)access.Disconnect(0);
  }
  if (access.logonCertificate >= 0)
    context.logonContainer =
        access.atrText + ";" + access.gid + ";" +
        access.certificates[static_cast<size_t>(access.logonCertificate)].path;
}

}  // namespace csp

