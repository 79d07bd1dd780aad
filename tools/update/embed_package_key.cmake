# Turns the package-signing key (a PEM certificate or PEM public key) into the header that the
# update check builds in: its DER SubjectPublicKeyInfo, which must be an RSA 2048 key.
#   cmake -DKEY=<pem> -DOUT=<header> -DPRIMARY=<url> -DFALLBACK=<url> -P embed_package_key.cmake
execute_process(COMMAND openssl x509 -in "${KEY}" -noout -pubkey
  OUTPUT_VARIABLE public_pem RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  file(READ "${KEY}" public_pem)
endif()
set(pem_file "${OUT}.pub.pem")
set(der_file "${OUT}.pub.der")
file(WRITE "${pem_file}" "${public_pem}")
execute_process(COMMAND openssl pkey -pubin -in "${pem_file}" -outform DER -out "${der_file}"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "package-signing key ${KEY}: no public key (${err})")
endif()
file(READ "${der_file}" hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 588)
  message(FATAL_ERROR "package-signing key ${KEY}: not an RSA 2048 key (a 294-byte SubjectPublicKeyInfo)")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n   " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Made by the build from the update settings (tools/update/CMakeLists.txt); do not edit.
#pragma once

namespace update {

// The built-in service endpoints.
inline constexpr const char* kPrimaryEndpoint = \"${PRIMARY}\";
inline constexpr const char* kFallbackEndpoint = \"${FALLBACK}\";

// The package-signing key: DER SubjectPublicKeyInfo of ${KEY}.
inline constexpr unsigned char kPackageSigningKey[294] = {
    ${bytes}};

}  // namespace update
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp" "${pem_file}" "${der_file}")
