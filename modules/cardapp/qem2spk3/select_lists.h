// The select lists qem2spk3 registers, built from the hex paths of the kernel's PKCS#15 view:
// one SELECT per 2-byte file id, joined by ";".
#pragma once

#include <string>
#include <string_view>

namespace qem::spk3 {

// SELECT of the PKCS#15 application by its identifier, without response data.
inline constexpr std::string_view kSelectPkcs15 = "00A4040C0CA000000063504B43532D3135";

// The PIN's: "00A4000002" for a first 3F00, otherwise "00A4010002" for every id, each id
// followed by Le "00"; an empty path selects the PKCS#15 application.
std::string PinSelectList(std::string_view path);
// The certificate's: a path from 3F00 starts with "00A4000002", a relative one with the PKCS#15
// application and "00A4010002"; later ids "00A4010002" while more text follows, "00A4020002"
// for the last. The "+offset#length" tail the kernel appends is copied as it stands and ends
// the list. Empty for an empty path.
std::string CertificateSelectList(std::string_view path);

}  // namespace qem::spk3
