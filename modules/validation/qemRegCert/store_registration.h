// The card's certificates in the user's stores: registration at insertion, the removal pass.
//
// Registration: end-entity certificates go into "My" with the key link to "Quillbox CSP" and
// the card's key container; CA certificates, self-signed ones too, go into "CA" (never into the
// machine's "Root", which validation trusts: a card does not plant trust anchors). Each stage
// first marks what the store already holds (kFoundInStore, kHadKeyLink). Removal deletes from
// "My" what the registration wrote there (unless it was there with a link before) and copies
// the deleted address-book candidate nearest the front into "AddressBook".
#pragma once

#include <string>
#include <vector>

#include "modules/validation/qemRegCert/reg_cert_entry.h"

// cardName: the card record's name ("MDK-Karte" cards register client-authentication
// certificates only).
void CqemRegisterCardCertificates(std::vector<CqemRegCertEntry>& entries,
                                  const std::string& cardName);
// 0x21000001, or 0xE100FFFF when "My" cannot be opened.
DWORD CqemRemoveCardCertificates(std::vector<CqemRegCertEntry>& entries);
