// Helpers of the store tests: PKI files as bytes, shell commands, a clean store folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/os/folders.h"
#include "platform/os/handles.h"
#include "testing/pki/test_pki.h"

namespace certstore_test {

using Bytes = std::vector<BYTE>;

inline Bytes Pki(std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  return Bytes(bytes.begin(), bytes.end());
}

// Only a pipe that cannot be opened throws; a failing command shows in status alone, which takes
// pclose's raw wait status, so exit code 1 arrives as 256 on Linux. Stderr is not captured.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return output;
}

// Every test starts with no store files and ends with no handle left open.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(platform::UserConfigDir() + "certstore");
    std::filesystem::remove_all(platform::RootDir() + "certstore");
    // Handles already open before the test go into the baseline, so only the test's own count.
    m_handles = platform::HandleCount();
  }
  // Runs before the fixture object is destroyed, so stores and contexts held in members must be
  // released by then.
  void TearDown() override { EXPECT_EQ(platform::HandleCount(), m_handles); }

  // The caller owns the returned context and must free it, or TearDown's count differs. A failed
  // add is recorded but the test goes on with null; the default disposition refuses a certificate
  // already in the store.
  static PCCERT_CONTEXT Add(HCERTSTORE store, const Bytes& der,
                            DWORD disposition = CERT_STORE_ADD_NEW) {
    PCCERT_CONTEXT context = nullptr;
    EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size()), disposition,
                                                 &context));
    return context;
  }

  static std::vector<Bytes> Contents(HCERTSTORE store) {
    std::vector<Bytes> out;
    PCCERT_CONTEXT context = nullptr;
    // Each call frees the context passed in, so running to null leaves none open; leaving the loop
    // early would.
    while ((context = CertEnumCertificatesInStore(store, context)) != nullptr)
      out.emplace_back(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    return out;
  }

  static void SetFriendlyName(PCCERT_CONTEXT context, const std::u16string& name, DWORD flags = 0) {
    // The size is in bytes and includes the terminator: "Abc" gives (3 + 1) * 2 = 8.
    CRYPT_DATA_BLOB blob{static_cast<DWORD>((name.size() + 1) * 2),
                         reinterpret_cast<BYTE*>(const_cast<char16_t*>(name.c_str()))};
    ASSERT_TRUE(
        CertSetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, flags, &blob));
  }

  // Names longer than 255 characters come back cut.
  static std::string NameOf(PCCERT_CONTEXT context, DWORD type, DWORD flags = 0) {
    char name[256];
    CertGetNameStringA(context, type, flags, nullptr, name, sizeof name);
    return name;
  }

 private:
  std::size_t m_handles = 0;
};

}  // namespace certstore_test
