// The Windows store through pelmoCreateMSStore of the staged library, over the user's system
// stores of the platform layer: loading at the first refresh, reloading after a change.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "tender/libs/util/pelmo_c.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::ReadPkiText;

CertStoreHandle (*createMsStore())() {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  void* lib = dlopen((std::string(stage ? stage : ".") + "/pelmocs2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<CertStoreHandle (*)()>(dlsym(lib, "pelmoCreateMSStore")) : nullptr;
}

void addTo(const wchar_t* name, const std::string& der) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertCloseStore(store, 0);
}

struct Hit {
  std::string subject;
  unsigned category;
  int trust, flags;
};
std::vector<Hit> all(CertStoreHandle h) {
  std::vector<Hit> hits;
  h.functions->findCertificates(h.store, &hits, [](void* c, const FoundCertInfo* f) {
    const EncodedString s = f->cert.functions->encodedString(f->cert.object, 2);
    static_cast<std::vector<Hit>*>(c)->push_back(
        {std::string(reinterpret_cast<const char*>(s.text), s.length), f->category, f->trust, f->storeFlags});
  }, CertSearchCriteria{nullptr, 0, nullptr, 0, 0, 15});
  return hits;
}

TEST(MsStore, LoadsTheSystemStoresAndReloadsAfterAChange) {
  for (const wchar_t* name : {L"AddressBook", L"My", L"CA", L"Root"})
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG, name);
  addTo(L"CA", ReadPkiText("ca1.der"));
  addTo(L"Root", ReadPkiText("ca1.der"));
  addTo(L"Root", ReadPkiText("root_rsa.der"));

  auto create = createMsStore();
  ASSERT_TRUE(create) << dlerror();
  CertStoreHandle h = create();
  ASSERT_TRUE(h.store);
  h.functions->addRef(h.store);
  EXPECT_STREQ(h.functions->name(h.store), "Microsoft Certificate Store");
  EXPECT_STREQ(h.functions->location(h.store), "");
  EXPECT_EQ(h.functions->flags(h.store), 8);
  EXPECT_EQ(h.functions->isWritable(h.store), 0);
  const std::string erika = ReadPkiText("erika.der");
  EXPECT_EQ(h.functions->addCertificate(h.store, reinterpret_cast<const unsigned char*>(erika.data()),
                                        static_cast<unsigned>(erika.size()), 2),
            3);

  // Nothing before the first refresh; then every store; no reload without a change.
  EXPECT_TRUE(all(h).empty());
  EXPECT_EQ(h.functions->refresh(h.store), 1);
  EXPECT_EQ(h.functions->refresh(h.store), 0);
  auto hits = all(h);
  ASSERT_EQ(hits.size(), 3u);
  int caEntries = 0;
  for (const Hit& hit : hits) {
    EXPECT_EQ(hit.flags, 8);
    if (hit.subject == "Quillbox Test Qualified CA 1") {
      ++caEntries;
      EXPECT_TRUE((hit.category == 4 && hit.trust == 1) || (hit.category == 8 && hit.trust == 3)) << hit.category;
    } else {
      EXPECT_EQ(hit.subject, "Quillbox Test Root RSA");
      EXPECT_EQ(hit.category, 8u);
      EXPECT_EQ(hit.trust, 3);
    }
  }
  EXPECT_EQ(caEntries, 2);

  // A certificate added to "My" is seen by a refresh once its change event has come (the
  // platform's watcher thread signals it shortly after the write), and nothing is listed twice.
  addTo(L"My", erika);
  int reloaded = 0;
  for (int i = 0; i < 200 && reloaded == 0; ++i) {
    reloaded = h.functions->refresh(h.store);
    if (reloaded == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(reloaded, 1);
  hits = all(h);
  ASSERT_EQ(hits.size(), 4u);
  int erikas = 0;
  for (const Hit& hit : hits)
    if (hit.subject == "Erika Mustermann") {
      ++erikas;
      EXPECT_EQ(hit.category, 2u);
      EXPECT_EQ(hit.trust, 0);
    }
  EXPECT_EQ(erikas, 1);
  h.functions->release(h.store);
}

}  // namespace
