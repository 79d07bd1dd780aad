// The card-specific repairs.
#include "modules/validation/qemRegCert/card_repairs.h"

#include <cctype>
#include <string_view>

#include "modules/validation/qemRegCert/card_certificate_facts.h"
#include "modules/validation/qemRegCert/cert_store.h"
#include "platform/os/ascii_case.h"

namespace {

constexpr char kHealthApplication[] = "\x00\xA4\x04\x0C\x06\xD2\x76\x00\x00\x66\x01";
constexpr char kSelectFile1500[] = "\x00\xA4\x02\x00\x02\x00\x15\x00";
constexpr char kReadRecord1[] = "\x00\xB2\x01\x04\x00";
constexpr char kPostalMse[] = "002241A405840380";
constexpr char kTaxAdvisersCard[] = "Signaturkarte  (Datev eG)";
constexpr unsigned kDigitalSignature = 0x80;  // KU_DIGITAL_SIGNATURE as OpenSSL reads it

// A command's bytes (the literal's, without its terminating zero).
template <size_t N>
std::string Command(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

// Sends the command; its data when SW1 is 0x90.
bool Send(CqemRegCertCard& card, const std::string& command, std::string* data = nullptr) {
  std::string response;
  if (!card.Transmit(command, response) || response.size() < 2 ||
      static_cast<unsigned char>(response[response.size() - 2]) != 0x90)
    return false;
  if (data) *data = response.substr(0, response.size() - 2);
  return true;
}

// The value of the first element of the tag among the TLV elements of the text; false when
// absent or malformed.
bool FindTag(std::string_view tlv, unsigned tag, std::string_view& value) {
  size_t at = 0;
  while (at < tlv.size()) {
    unsigned t = static_cast<unsigned char>(tlv[at++]);
    if ((t & 0x1F) == 0x1F) {
      if (at >= tlv.size()) return false;
      t = t << 8 | static_cast<unsigned char>(tlv[at++]);
    }
    if (at >= tlv.size()) return false;
    size_t length = static_cast<unsigned char>(tlv[at++]);
    if (length & 0x80) {
      const size_t n = length & 0x7F;
      if (n == 0 || n > 2 || at + n > tlv.size()) return false;
      length = 0;
      for (size_t i = 0; i < n; ++i) length = length << 8 | static_cast<unsigned char>(tlv[at++]);
    }
    if (at + length > tlv.size()) return false;
    if (t == tag) {
      value = tlv.substr(at, length);
      return true;
    }
    at += length;
  }
  return false;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return platform::StartsWithNoCase(text, prefix);
}

LONG SignatureLimit(CqemRegCertCard& card) {
  std::string record;
  if (!Send(card, Command(kHealthApplication)) || !Send(card, Command(kSelectFile1500)) ||
      !Send(card, Command(kReadRecord1), &record))
    return 1;
  std::string_view outer, limit;
  if (!FindTag(record, 0x7B, outer) || !FindTag(outer, 0x9F22, limit) || limit.empty()) return 1;
  return static_cast<unsigned char>(limit[0]);
}

}  // namespace

LONG CqemRepairHealthCard(CqemRegCertCard& card, const std::string& serial, std::string& cardName,
                          std::vector<CqemRepairPin>& pins) {
  const LONG limit = SignatureLimit(card);
  static constexpr struct {
    const char* serialStart;
    const char* name;
  } kNames[] = {
      {"8027600108151", "dgnservice eHBA"}, {"8027600108161", "medisign eHBA"},
      {"927600353111", "dgnservice Card"},  {"927600353210", "medisign Card"},
      {"927600353211", "medisign ZOD Card"},
  };
  for (const auto& row : kNames)
    if (StartsWithNoCase(serial, row.serialStart)) {
      cardName = row.name;
      break;
    }
  for (auto& pin : pins) {
    if (pin.name == "QES-PIN") pin.name = "Signatur-PIN";
    else if (pin.name == "PIN") pin.name = "Karten-PIN";
    else if (pin.name != "Signatur-PIN") continue;
    if (pin.name == "Signatur-PIN" && limit != 1) pin.limits[0] = pin.limits[1] = limit;
  }
  return limit;
}

void CqemRepairTaxAdvisersCard(CqemRegCertCard& card, std::string& cardName) {
  if (!Send(card, Command(kHealthApplication)) || cardName != kTaxAdvisersCard) return;
  std::string record;
  if (!Send(card, Command(kHealthApplication)) || !Send(card, Command(kSelectFile1500)) ||
      !Send(card, Command(kReadRecord1), &record) || record.empty())
    return;
  const auto last = static_cast<unsigned char>(record.back());
  if (last == 0xFF) cardName = "DATEV MCard";
  if (last == 100) cardName = "DATEV MCard 100";
}

bool CqemRepairPostalCard(std::vector<CqemRegCertEntry>& entries) {
  bool changed = false;
  for (auto& entry : entries) {
    if (!(entry.usageFlags & CqemRegCertEntry::kUsageSignature)) continue;
    const auto facts = CqemCardCertificateFacts::Of(CqemCardCertificateDer(entry.der));
    if (!facts.hasKeyUsage || !(facts.keyUsage & kDigitalSignature)) continue;
    if (StartsWithNoCase(entry.securityEnvironment, kPostalMse)) continue;
    const std::string keyPart =
        entry.securityEnvironment.size() > 35 ? entry.securityEnvironment.substr(35, 2) : std::string();
    entry.keyReference = "88";
    entry.keyKind = 2;
    entry.securityEnvironment = std::string(kPostalMse) + keyPart + "00";
    changed = true;
  }
  return changed;
}

namespace {

void LiftLimits(std::vector<CqemRepairPin>& pins, size_t index, bool& changed) {
  if (index >= pins.size()) return;
  for (LONG& limit : pins[index].limits) {
    changed = changed || limit != 0;
    limit = 0;
  }
}

}  // namespace

bool CqemRepairCardOsCard(const std::string& cardName, std::vector<CqemRegCertEntry>& entries,
                          std::vector<CqemRepairPin>& pins) {
  bool changed = false;
  if (cardName == "TC QSign unlimited") {
    LiftLimits(pins, 0, changed);
    return changed;
  }
  if (cardName == "BA PKCS#15 Mass-Signature Card") {
    LiftLimits(pins, 3, changed);
    return changed;
  }
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->der.empty() || !entry->usageFlags || entry->container.empty()) continue;
    const auto facts = CqemCardCertificateFacts::Of(CqemCardCertificateDer(entry->der));
    if (facts.issuerText.find("QuoVadis") == std::string::npos) continue;
    for (std::string* list : {&entry->firstPins, &entry->secondPins})
      if (list->empty() || *list == ";") {
        *list = "01;";
        changed = true;
      }
    LiftLimits(pins, 0, changed);
  }
  return changed;
}

void CqemNameMedicalServiceCard(const std::vector<CqemRegCertEntry>& entries,
                                const std::string& domain, std::string& cardName) {
  for (const auto& entry : entries) {
    if (entry.container.find(";00A4040C07D2760000030102;") == std::string::npos) continue;
    const auto facts = CqemCardCertificateFacts::Of(CqemCardCertificateDer(entry.der));
    if (!domain.empty() && StartsWithNoCase(facts.subjectFirstUnit, domain)) {
      cardName = "MDK-Karte";
      return;
    }
  }
}
