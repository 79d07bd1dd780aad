// The ignore list, the expiry findings and the expiry warning of a card.
#include "modules/validation/qemRegCert/card_preparation.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "modules/validation/qemRegCert/cert_store.h"
#include "modules/validation/qemRegCert/regcert_texts.h"
#include "platform/os/profile.h"
#include "platform/ui/qt/message_box.h"

namespace {

// Prepares the certificates read from a card: drops those the settings mark as ignored, looks for
// signing certificates that have expired or will within fourteen days, and warns the user. The
// findings of CqemFindExpiry go to CqemExpiryWarning together with the card's settings file, whose
// path CqemCardSettingsFile builds. That file remembers the user's answer between runs, so the
// warning can be silenced until the findings clear.
constexpr std::time_t kSoonSeconds = 14 * 24 * 60 * 60;
constexpr char kCaption[] = "Varentek Quillbox";

struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};

// Gives 40 lowercase digits, high half of each byte first (0xA7 becomes "a7"), or an empty text
// when hashing fails.
std::string Sha1Hex(const std::string& der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha1(), nullptr) != 1) return {};
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 15];
  }
  return out;
}

// Expects at least one finding to be set; with neither it would pick the expiring text.
std::string WarningText(const CqemExpiryFindings& findings) {
  using Id = CqemRegCertTextId;
  const Id first = findings.expired && findings.expiring ? Id::kExpiredAndExpiring
                   : findings.expired                    ? Id::kExpired
                                                         : Id::kExpiring;
  return CqemRegCertText(first) + "\r\n" + CqemRegCertText(Id::kCheckValidity) + "\r\n\r\n" +
         CqemRegCertText(Id::kWarnAgain);
}

}  // namespace

void CqemDropIgnoredCertificates(std::vector<CqemRegCertEntry>& entries, const std::string& soIni) {
  // Runs from the end so that erasing an entry shifts only those already visited.
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i].der.empty()) continue;
    const std::string key = Sha1Hex(CqemCardCertificateDer(entries[i].der));
    char value[64] = {};
    (void)GetPrivateProfileStringA("Certificates", key.c_str(), "null", value, sizeof value,
                                   soIni.c_str());
    // Only the exact lowercase word drops the entry; a missing key reads as "null" and keeps it.
    if (std::string(value) == "ignore") entries.erase(entries.begin() + static_cast<long>(i));
  }
}

CqemExpiryFindings CqemFindExpiry(const std::vector<CqemRegCertEntry>& entries, std::time_t now) {
  CqemExpiryFindings findings;
  for (const auto& entry : entries) {
    const std::string der = CqemCardCertificateDer(entry.der);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, X509Free> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x) continue;
    const uint32_t usage = X509_get_key_usage(x.get());
    // Only certificates with a signature usage count. One without KeyUsage, or one for encryption
    // alone, never causes a warning.
    if (usage == UINT32_MAX || !(usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION))) continue;
    std::time_t at = now;
    // Negative means that the end is at or before the given time; 0 signals an unreadable date,
    // which counts as neither finding.
    if (X509_cmp_time(X509_get0_notAfter(x.get()), &at) < 0) {
      findings.expired = true;
      // An expired certificate is not counted as expiring too, so both flags together mean at
      // least two certificates.
      continue;
    }
    at = now + kSoonSeconds;
    // An end 10 days ahead sets expiring, one 20 days ahead does not.
    if (X509_cmp_time(X509_get0_notAfter(x.get()), &at) < 0) findings.expiring = true;
  }
  return findings;
}

std::string CqemCardSettingsFile(const std::string& baseFolder, const std::string& cardName) {
  std::filesystem::path folder = std::filesystem::path(baseFolder) / "SmartCards";
  if (!cardName.empty()) folder /= cardName;
  std::error_code error;
  // The error is ignored and the path returned anyway, so a folder that could not be created shows
  // up only when the file is used. An empty cardName gives a file named ".sc" directly in
  // SmartCards.
  std::filesystem::create_directories(folder, error);
  return (folder / (cardName + ".sc")).string();
}

void CqemExpiryWarning(const CqemExpiryFindings& findings, const std::string& settingsFile) {
  char value[16] = {};
  (void)GetPrivateProfileStringA("WARNINGS", "CERTNOTAFTER", "check", value, sizeof value,
                                 settingsFile.c_str());
  const std::string current = value;
  if (findings.expired || findings.expiring) {
    // The user declined further warnings earlier; the stored "no" holds while any finding remains.
    if (current == "no") return;
    const int answer = MessageBoxA(nullptr, WarningText(findings).c_str(), kCaption,
                                   MB_YESNO | MB_SYSTEMMODAL | MB_TOPMOST);
    (void)WritePrivateProfileStringA("WARNINGS", "CERTNOTAFTER", answer == IDNO ? "no" : "yes",
                                     settingsFile.c_str());
    return;
  }
  // Without findings the stored answer is reset, so a later expiry warns again even after a "no".
  // A missing key already reads as "check" and causes no write.
  if (current != "check")
    (void)WritePrivateProfileStringA("WARNINGS", "CERTNOTAFTER", "check", settingsFile.c_str());
}
