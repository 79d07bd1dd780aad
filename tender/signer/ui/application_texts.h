// Names and texts the whole signing application shares.
#pragma once

#include <QString>

namespace tenmark {

// The verification protocol inside a package, the encrypted package's and the package's
// extensions (without their dots).
inline constexpr const char* kVerificationProtocolName = "signaturpruefung.pdf";
inline constexpr const char* kEncryptedExtension = "psp7";
inline constexpr const char* kPackageExtension = "tenmark";

// The settings' organisation and product.
inline constexpr const char* kSettingsOrganisation = "pelmoware";
inline constexpr const char* kSettingsProduct = "ten-mark";

// "ten-mark", translated in the context "tmrk".
QString applicationName();

}  // namespace tenmark
