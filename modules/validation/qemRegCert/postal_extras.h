// The postal-service card's extra certificates: its attribute certificates (EF C1 00 to C1 05,
// also written as files into the attribute folder) and its CA certificates (20 files), read as
// DER objects from the card for the registration to add to the card's record.
#pragma once

#include <string>
#include <vector>

#include "modules/validation/qemRegCert/netkey_preparation.h"

// The DER object at the start of the current EF: READ BINARY of its first four bytes, then of
// the whole object in pieces of 125 bytes. False when a read fails or the file holds no
// SEQUENCE; a file that begins with FF (never written) gives true and an empty object.
bool CqemReadDerObject(CqemRegCertCard& card, std::string& out);

struct CqemExtraCertificate {
  std::string der;
  std::string selectCommand;  // the SELECT that found it, as hex ("00A4020C02C100")
};

// The attribute folder: option 0x33's text, else the user's documents folder followed by
// "AttributeCertificates"; ends with a separator. Empty when neither is known.
std::string CqemAttributeFolder(const std::string& option);

// Reads the card's attribute certificates and CA certificates. Each non-empty attribute object
// is written (anew, through a temporary file and a rename) as "attr" + cardId + the file id in
// four upper-case hex digits + ".cer" in the attribute folder, which is created; objects that
// decode as certificates are returned, those already among `known` (DER images) or read before
// left out.
std::vector<CqemExtraCertificate> CqemReadPostalExtras(CqemRegCertCard& card,
                                                       const std::string& cardId,
                                                       const std::string& attributeFolder,
                                                       const std::vector<std::string>& known);
