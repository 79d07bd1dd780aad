// The next revocation lists of the test PKI's CAs, issued now: `openssl ca -gencrl` over each
// CA's database (ca1 with its revoked certificates, the RSA root with none), written as DER into
// an installation's CRL folder, one folder per CA, named by their thisUpdate as the kernel's
// list store names them. A verification that checks a signature made before they were issued
// then finds every status established.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace qem::testing {

// The files placed under crlFolder (<crlFolder>/<ca>/<thisUpdate>.crl); empty when a list could
// not be made (none is left behind then). work holds the CAs' databases. issuedAt is their
// thisUpdate (0: now); a time ahead of a verification that checks as of "now" makes its
// statuses established too.
std::vector<std::string> PublishNextRevocationLists(const std::string& pkiDir, const std::string& crlFolder,
                                                    const std::string& work, std::time_t issuedAt = 0);

}  // namespace qem::testing
