// Registration and removal of a card's certificates in the stores.
#include "modules/validation/qemRegCert/store_registration.h"

#include "modules/validation/qemRegCert/card_certificate_facts.h"
#include "modules/validation/qemRegCert/cert_store.h"
#include "platform/contract/result_codes.h"
#include "platform/os/ascii_case.h"

namespace {

// Keeps a card's certificates in the user's stores in step with the card, using the registration
// flags of each entry as the memory between insertion and removal. Registration records what "My"
// held beforehand, adds the card's end-entity certificates and flags its own writes, then adds the
// CA certificates to "CA". Removal trusts those flags alone to decide what it deletes, so the
// entries must keep them between the two calls.
constexpr char kClientAuth[] = "1.3.6.1.5.5.7.3.2";
constexpr char kMedicalServiceCard[] = "MDK-Karte";

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return platform::StartsWithNoCase(text, prefix);
}

// Marks each entry the store already holds, and whether that copy has a key link.
void Mark(CqemCertStore& store, std::vector<CqemRegCertEntry>& entries) {
  // Has to run before anything is added, or the module's own copies would count as found.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->der.empty()) continue;
    PCCERT_CONTEXT found = store.FindExisting(it->der);
    if (!found) continue;
    // A plain assignment: flags left from an earlier registration, kWrittenToMy among them, are
    // dropped for a certificate that is found.
    it->registrationFlags = CqemRegCertEntry::kFoundInStore;
    if (CqemCertStore::HasKeyProvInfo(found)) it->registrationFlags |= CqemRegCertEntry::kHadKeyLink;
    // The found context is released only after its key link was looked up.
    store.FreeFound(found);
  }
}

// Certificates of keys that Windows providers already hold (MBSCCP, MSCAPI in hex).
bool FromWindowsProvider(const std::string& container) {
  return StartsWithNoCase(container, "4D4253434350") || StartsWithNoCase(container, "4D5343415049");
}

}  // namespace

void CqemRegisterCardCertificates(std::vector<CqemRegCertEntry>& entries,
                                  const std::string& cardName) {
  CqemCertStore my;
  // Without "My" the CA stage is skipped as well.
  if (!CqemSucceeded(my.Open(CqemCertStore::Kind::My))) return;
  Mark(my, entries);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // Usage flags of 0 can be the result of the signature policy, which the registration pass
    // applies first; such a certificate stays out of "My".
    if (it->der.empty() || FromWindowsProvider(it->container) || it->usageFlags == 0) continue;
    const auto facts = CqemCardCertificateFacts::Of(CqemCardCertificateDer(it->der));
    // CA certificates wait for the second stage. An entry without a container is passed over
    // because there is no key to link to.
    if (!facts.parsed || facts.CertSign() || facts.ecKey || it->container.empty()) continue;
    if (cardName == kMedicalServiceCard && !facts.HasUsage(kClientAuth)) continue;
    // Only a result of 1 sets the flag, so removal leaves alone what this call did not write.
    if (my.AddCardCertificate(*it) == 1) it->registrationFlags |= CqemRegCertEntry::kWrittenToMy;
  }
  (void)my.Close();

  CqemCertStore ca;
  if (!CqemSucceeded(ca.Open(CqemCertStore::Kind::CA))) return;
  // Marking here would overwrite the "My" marks that removal reads: the CA stage only adds.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->der.empty()) continue;
    const auto facts = CqemCardCertificateFacts::Of(CqemCardCertificateDer(it->der));
    if (!facts.parsed || !facts.CertSign()) continue;
    // A copy, so that clearing the container does not reach the card's own entry, which the caller
    // still uses.
    CqemRegCertEntry caEntry = *it;
    caEntry.container.clear();  // a CA certificate gets no key link
    (void)ca.AddCardCertificate(caEntry);
  }
  (void)ca.Close();
}

DWORD CqemRemoveCardCertificates(std::vector<CqemRegCertEntry>& entries) {
  CqemCertStore my;
  if (!CqemSucceeded(my.Open(CqemCertStore::Kind::My))) return QEM_E_EXCEPTION;
  const CqemRegCertEntry* candidate = nullptr;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const DWORD flags = it->registrationFlags;
    // Both bits together mean the user had a working certificate before the card came. Flags 0x7
    // are therefore kept, while 0x5 (found without a link) and 0x4 (not found) are deleted.
    const DWORD foundWithLink = CqemRegCertEntry::kFoundInStore | CqemRegCertEntry::kHadKeyLink;
    if (it->der.empty() || !(flags & CqemRegCertEntry::kWrittenToMy) ||
        (flags & foundWithLink) == foundWithLink)
      continue;
    // A certificate that could not be deleted is no candidate for the address book either.
    if (!my.Delete(it->der)) continue;
    // Flags 0x5 qualify at once, since the certificate was there before and would otherwise be
    // lost to the user. Flags 0x4 qualify only with bit 0 of the key kind and an encryption usage.
    if ((flags & CqemRegCertEntry::kFoundInStore) ||
        ((it->keyKind & 1) && (it->usageFlags & CqemRegCertEntry::kUsageEncryption)))
      candidate = &*it;
  }
  (void)my.Close();
  if (!candidate) return QEM_S_OK;
  // The candidate points into the caller's vector, which the loop leaves unchanged in size, so the
  // pointer still holds here.
  const std::string der = CqemCardCertificateDer(candidate->der);
  HCERTSTORE book =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "AddressBook");
  // The address book is an extra: failing to open it or to add to it does not change the result.
  if (!book) return QEM_S_OK;
  (void)CertAddEncodedCertificateToStore(book, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  (void)CertCloseStore(book, 0);
  return QEM_S_OK;
}
