# Turns the update settings into the header the update check builds in: the release-information
# and download-page addresses and the DER of the setup-signing certificate.
#   cmake -DKEY=<pem certificate> -DOUT=<header> -DRELEASE=<url> -DPAGE=<url> -P embed_update_settings.cmake
execute_process(COMMAND openssl x509 -in "${KEY}" -outform DER -out "${OUT}.der"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "setup-signing certificate ${KEY}: not a PEM certificate (${err})")
endif()
file(READ "${OUT}.der" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Made by the build from the update settings (tender/signer/ui/CMakeLists.txt); do not edit.
#pragma once

namespace tenmark {

inline constexpr const char* kDefaultReleaseInfoUrl = \"${RELEASE}\";
inline constexpr const char* kDownloadPageUrl = \"${PAGE}\";

// The certificate whose key must have signed a downloaded setup: DER of ${KEY}.
inline constexpr unsigned char kSetupSigningCertificate[${length}] = {
    ${bytes}};

}  // namespace tenmark
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
