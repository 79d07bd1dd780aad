// Binding OpenSSL by name: missing libraries and functions, the system's libraries, one
// initialisation per process. (ctest runs every test in a process of its own.)
#include "modules/support/ssl_binding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "modules/support/socket_status.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

TEST(SslBinding, LibrariesAndFunctionsThatAreMissing) {
  CqemSslBinding& binding = *CqemSslBinding::Instance();
  if (binding.IsInitialized()) GTEST_SKIP() << "OpenSSL was bound earlier in this process";
  // An empty folder: libssl cannot be loaded, nothing enters the list.
  const fs::path empty = qem::testing::TestTempDir() / "no_ssl";
  fs::create_directories(empty);
  EXPECT_EQ(binding.Init(empty.c_str()), QEM_SOCK_E_TLS_UNAVAILABLE);
  EXPECT_EQ(binding.FindLibrary((empty / CqemSslBinding::kSslLibrary).c_str()), nullptr);

  // libssl without libcrypto beside it: libssl stays loaded in the list.
  const fs::path sslOnly = qem::testing::TestTempDir() / "ssl_only";
  fs::create_directories(sslOnly);
  fs::create_symlink(QEM_TEST_LIBSSL, sslOnly / CqemSslBinding::kSslLibrary);
  EXPECT_EQ(binding.Init(sslOnly.c_str()), QEM_SOCK_E_TLS_UNAVAILABLE);
  EXPECT_NE(binding.FindLibrary((sslOnly / CqemSslBinding::kSslLibrary).c_str()), nullptr);

  // A libssl that lacks the functions (beside a real libcrypto): freed and dropped again.
  const fs::path incomplete = qem::testing::TestTempDir() / "incomplete";
  fs::create_directories(incomplete);
  fs::copy_file(std::string(QEM_TEST_INCOMPLETE_SSL_DIR) + "/" + CqemSslBinding::kSslLibrary,
                incomplete / CqemSslBinding::kSslLibrary);
  fs::create_symlink(QEM_TEST_LIBCRYPTO, incomplete / CqemSslBinding::kCryptoLibrary);
  EXPECT_EQ(binding.Init(incomplete.c_str()), QEM_SOCK_E_SSL_FUNCTION);
  EXPECT_EQ(binding.FindLibrary((incomplete / CqemSslBinding::kSslLibrary).c_str()), nullptr);
  EXPECT_NE(binding.FindLibrary((incomplete / CqemSslBinding::kCryptoLibrary).c_str()), nullptr);
  EXPECT_FALSE(binding.IsInitialized());
}

TEST(SslBinding, BindsTheSystemLibrariesOnce) {
  CqemSslBinding& binding = *CqemSslBinding::Instance();
  EXPECT_EQ(binding.Init(nullptr), QEM_SOCK_OK);
  ASSERT_TRUE(binding.IsInitialized());
  const CqemSslLibrary* ssl = binding.FindLibrary(CqemSslBinding::kSslLibrary);
  ASSERT_NE(ssl, nullptr);
  EXPECT_NE(CqemSslBinding::FindFunction(*ssl, "SSL_get1_peer_certificate"), nullptr);
  EXPECT_NE(binding.FindLibrary(CqemSslBinding::kCryptoLibrary), nullptr);
  // Initialised: a later call, with any folder, loads nothing.
  EXPECT_EQ(binding.Init("/nonexistent"), QEM_SOCK_OK);
  EXPECT_EQ(binding.FindLibrary("/nonexistent/libssl.so.3"), nullptr);
  EXPECT_EQ(binding.FindLibrary(CqemSslBinding::kSslLibrary), ssl);
  // The installation's anchors lie in its Data folder unless told otherwise.
  binding.SetAnchorFolder(nullptr);
  const std::string anchors = binding.GetAnchorFolder();
  EXPECT_EQ(anchors.substr(anchors.size() - 16), "Data/TLSAnchors/");
  binding.SetAnchorFolder("/elsewhere/");
  EXPECT_EQ(binding.GetAnchorFolder(), "/elsewhere/");
}

}  // namespace
