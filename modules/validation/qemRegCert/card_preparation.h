// Steps of the registration pass before the stores: the certificates qemSO.ini marks "ignore"
// leave the card's list, and the expiry warning for signature certificates that expired or
// expire within 14 days, asked once per card (its answer kept in the card's settings file).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "modules/validation/qemRegCert/reg_cert_entry.h"

// Removes every entry whose certificate's SHA-1 (40 lower-case hex digits) has the value
// "ignore" (exactly) in section Certificates of the list.
void CqemDropIgnoredCertificates(std::vector<CqemRegCertEntry>& entries, const std::string& soIni);

struct CqemExpiryFindings {
  bool expired = false;   // a signature certificate's notAfter lies before now
  bool expiring = false;  // one lies before now + 14 days (and not before now)
};
// Over the entries whose certificate has digitalSignature or nonRepudiation.
CqemExpiryFindings CqemFindExpiry(const std::vector<CqemRegCertEntry>& entries, std::time_t now);

// The card's settings file: baseFolder + "SmartCards/" + card + "/" + card + ".sc" (the card's
// name: its serial, else its identifier, else the container name), its folders made.
std::string CqemCardSettingsFile(const std::string& baseFolder, const std::string& cardName);

// The warning: when something expired or expires soon and WARNINGS/CERTNOTAFTER is not "no", a
// Yes/No box ("Varentek Quillbox") asks whether to warn again (No writes "no", Yes "yes"); when
// nothing does and the value is not "check", "check" is written. Its texts in the environment's
// language (regcert_texts.h).
void CqemExpiryWarning(const CqemExpiryFindings& findings, const std::string& settingsFile);
