// The signer's name taken from a PDF signature's value, for fields whose dictionary names
// nobody (/Name is optional and most signers leave it out).
#pragma once

#include <string>
#include <string_view>

namespace qem::pdf {

// The common name of the signer's certificate in a CMS SignedData value (BER or DER, zero
// padding behind it allowed): among the certificates it carries, the one that issued none of
// the others. Empty when the value holds no readable certificate.
std::string SignerCommonName(std::string_view value);

}  // namespace qem::pdf
