# Turns the maker's certificate (PEM or DER) into the header pelmocheck builds in; it must hold an
# RSA key of at least 3072 bits.
#   cmake -DCERT=<file> -DOUT=<header> -P embed_maker_cert.cmake
set(der "${OUT}.der")
set(length 0)
set(bytes "0x00")
if(CERT)
  execute_process(COMMAND openssl x509 -in "${CERT}" -outform DER -out "${der}" RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    execute_process(COMMAND openssl x509 -inform DER -in "${CERT}" -outform DER -out "${der}"
      RESULT_VARIABLE rc ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "maker certificate ${CERT}: not a certificate (${err})")
  endif()
  execute_process(COMMAND openssl x509 -inform DER -in "${der}" -noout -text OUTPUT_VARIABLE text)
  if(NOT text MATCHES "Public-Key: \\(([0-9]+) bit\\)" OR CMAKE_MATCH_1 LESS 3072 OR NOT text MATCHES "rsaEncryption")
    message(FATAL_ERROR "maker certificate ${CERT}: not an RSA key of 3072 bits or more")
  endif()
  file(READ "${der}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n   " bytes "${bytes}")
endif()
file(WRITE "${OUT}.tmp"
"// Made by the build from QEM_PELMOCHECK_MAKER_CERT (tender/tools/pelmocheck); do not edit.
#pragma once

#include <cstddef>

namespace pelmocheck {

inline constexpr unsigned char kMakerCertificateDer[] = {
   ${bytes}};
// 0 when the build names no certificate: then no file passes.
inline constexpr std::size_t kMakerCertificateLength = ${length};

}  // namespace pelmocheck
")
file(RENAME "${OUT}.tmp" "${OUT}")
