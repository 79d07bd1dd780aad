// Keys, signatures and files made with the openssl command line in the test's temporary folder.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testing/files.h"

namespace qemtest {

using Bytes = std::vector<unsigned char>;

// The test program's temporary folder with a trailing slash; the files below are named in it.
inline std::string TempDir() { return qem::testing::TempPath(""); }

// Runs a shell command in the temporary folder; its output, and the exit code through rc.
inline std::string Shell(const std::string& command, int* rc = nullptr) {
  std::string out;
  FILE* pipe = popen(("cd " + TempDir() + " && ( " + command + " ) 2>/dev/null").c_str(), "r");
  if (!pipe) {
    if (rc) *rc = -1;
    return out;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  if (rc) *rc = status;
  return out;
}

inline Bytes ReadFile(const std::string& name) {
  return qem::testing::ReadWholeFileBytes(TempDir() + name);
}

inline void WriteFile(const std::string& name, const Bytes& bytes) {
  qem::testing::WriteWholeFile(TempDir() + name, bytes);
}

inline std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(value(hex[i]) * 16 + value(hex[i + 1])));
  }
  return out;
}

// Bytes of every value, in a different order for every length.
inline Bytes Sample(std::size_t length) {
  Bytes bytes(length);
  unsigned x = 2166136261u ^ static_cast<unsigned>(length);
  for (auto& b : bytes) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

// The r||s form of a DER ECDSA signature, each half of size bytes, read through openssl asn1parse.
inline Bytes PlainFromDer(const std::string& derFile, std::size_t size) {
  std::istringstream lines(Shell("openssl asn1parse -inform DER -in " + derFile));
  Bytes plain;
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.rfind("INTEGER           :");
    if (colon == std::string::npos) continue;
    std::string hex = line.substr(colon + 19);
    if (hex.size() % 2) hex = "0" + hex;
    Bytes half = FromHex(hex);
    while (half.size() < size) half.insert(half.begin(), 0);
    plain.insert(plain.end(), half.begin(), half.end());
  }
  return plain;
}

// One RSA key (2048 bits), two elliptic-curve keys (P-256, brainpoolP256r1) and two RSA keys
// labelled id-RSASSA-PSS (rsapss without parameters; rsapss_sha256 restricted to SHA-256, MGF1
// with SHA-256 and salts of at least 32 bytes), made once per test program; files "<name>.pem"
// (private) and "<name>.der" (SubjectPublicKeyInfo).
struct Keys {
  bool ok = true;
  Keys() {
    int rc = 0;
    Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem", &rc);
    ok = ok && rc == 0;
    for (const char* curve : {"P-256", "brainpoolP256r1"}) {
      Shell(std::string("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:") + curve +
                " -pkeyopt ec_param_enc:named_curve -out " + curve + ".pem",
            &rc);
      ok = ok && rc == 0;
    }
    Shell("openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out rsapss.pem", &rc);
    ok = ok && rc == 0;
    Shell(
        "openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -pkeyopt "
        "rsa_pss_keygen_md:sha256 "
        "-pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:32 -out "
        "rsapss_sha256.pem",
        &rc);
    ok = ok && rc == 0;
    for (const char* name : {"rsa", "P-256", "brainpoolP256r1", "rsapss", "rsapss_sha256"}) {
      Shell(std::string("openssl pkey -in ") + name + ".pem -pubout -outform DER -out " + name +
                ".der",
            &rc);
      ok = ok && rc == 0;
    }
  }
  static const Keys& Get() {
    static const Keys keys;
    return keys;
  }
};

}  // namespace qemtest
