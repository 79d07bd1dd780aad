// The test PKI's root, ca1 and the two openers (opener_a, opener_b) in a certificate store the
// certificate manager reads, so that the openers' certificates pass the encryption's checks.
// Without gtest: the bid demo installs it too.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "tender/libs/util/pelmo_c.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

extern "C" CertStoreHandle pelmoCreateZipStore(const char* name, const char* archivePath,
                                               int flags);
extern "C" void pelmoAddCertStore(const char* path, const char* name, int flags);

namespace encryption_test {

inline constexpr unsigned kUserCategory = 2, kIntermediateCategory = 4, kRootCategory = 8;

// Once per process; false when the store could not be made.
inline bool InstallOpenerTrust() {
  static const bool installed = [] {
    const std::string archive = qem::testing::TempPath("encryption_store.zip");
    std::filesystem::remove(archive);
    CertStoreHandle store = pelmoCreateZipStore("encryption", archive.c_str(), 0);
    if (!store.store) return false;
    store.functions->addRef(store.store);
    const std::pair<const char*, unsigned> certificates[] = {{"root_rsa.der", kRootCategory},
                                                             {"ca1.der", kIntermediateCategory},
                                                             {"opener_a.der", kUserCategory},
                                                             {"opener_b.der", kUserCategory}};
    for (const auto& [name, category] : certificates) {
      const std::string der = qem::testing::ReadPkiText(name);
      store.functions->addCertificate(store.store,
                                      reinterpret_cast<const unsigned char*>(der.data()),
                                      static_cast<unsigned>(der.size()), category);
    }
    store.functions->release(store.store);
    pelmoAddCertStore(archive.c_str(), "encryption", 0);
    return true;
  }();
  return installed;
}

}  // namespace encryption_test
