// Recipient lookup and the envelope trees over `openssl cms -encrypt` output: definite and
// indefinite (-stream) lengths, issuer-and-serial and key-id recipients; serial comparison and
// the manager search with stores stood in by lists of parsed certificates.
#include <cstring>
#include <filesystem>

#include "tender/libs/util/input.h"
#include "tender/signer/crypto/pkcs7_trees.h"
#include "tender/signer/crypto/recipient_lookup.h"
#include "tender/signer/crypto/tests/crypto_test_support.h"
#include "testing/bytes.h"

extern "C" CertStoreHandle pelmoCreateZipStore(const char* name, const char* archivePath, int flags);
extern "C" void pelmoAddCertStore(const char* path, const char* name, int flags);
extern "C" CertManagerHandle pelmoGetCertManager();

namespace {

using namespace tenmark;
using namespace tenmark::testsupport;
using qem::testing::Hex;
using qem::testing::Tlv;

// Every RecipientInfo of an EnvelopedData ContentInfo, each as DER.
std::vector<std::string> recipientInfosOf(const std::string& der, bool& readOk) {
  // The hook runs while the document is being read, so the list can hold entries even when readOk
  // ends up false. The key-id test relies on this.
  std::vector<std::string> out;
  Schema s;
  TreeHooks hooks;
  hooks.recipientInfo = [&](const ASNItem& i) { out.push_back(elementOf(i).toStdString()); };
  ContentInfoBuilder info(s, hooks);
  // Ties the content type for enveloped data to its tree, so that the ContentInfo reader knows how
  // to read what follows the identifier.
  info.registerContent("1.2.840.113549.1.7.3", EnvelopedDataBuilder::build(s, hooks));
  pelmo::RefPtr<pelmo::MemoryInput> in(PELMO_NEW pelmo::MemoryInput(toBytes(der)));
  readOk = pelmo::ASNBuild::readDocument(*in, &info.makeContentInfo(), nullptr);
  return out;
}

// Stores as lists of certificates; search reports every store's certificates, in list order.
struct StandInManager {
  std::vector<std::vector<CertHandle>> stores;
  // Lets a test prove that an input was refused before the manager was asked.
  int searches = 0;
  CertManagerFunctions table{};
  // Checks the fixed parts of the criteria but ignores the serial and reports each certificate it
  // has. The right answer therefore depends on the matching done in RecipientSearch, not on a
  // filter here.
  static void search(void* m, void* context, FoundCertFn callback, CertSearchCriteria criteria) {
    auto* self = static_cast<StandInManager*>(m);
    ++self->searches;
    EXPECT_EQ(criteria.bySerial, 1);
    EXPECT_EQ(criteria.categoryMask, 15u);
    for (const auto& store : self->stores)
      for (const CertHandle& c : store) {
        // The record exists only during the callback, so the receiver has to copy the handle and
        // take its own reference.
        FoundCertInfo found{c, 0, 0, 0, 0};
        callback(context, &found);
      }
  }
  CertManagerHandle handle() {
    table.search = &StandInManager::search;
    return {this, &table};
  }
};

class RecipientTest : public ::testing::Test {
 protected:
  // Encrypts one small file for two recipients, the signer first and the revoked signer second;
  // the tests expect the RecipientInfos in that order. The certificates have to be the last
  // arguments because openssl cms takes the trailing names as recipients.
  std::string envelope(const std::vector<std::string>& extra) {
    const std::string in = qem::testing::TempPath("plain.txt");
    qem::testing::WriteWholeFile(in, "bid content\n");
    const std::string out = qem::testing::FreshTempPath("env.der").string();
    std::vector<std::string> args{"openssl", "cms", "-encrypt", "-aes256", "-binary", "-in", in, "-outform", "DER",
                                  "-out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(qem::testing::PkiFile(qem::testing::kSignerCert));
    args.push_back(qem::testing::PkiFile(qem::testing::kRevokedSignerCert));
    mustRun(args);
    return qem::testing::ReadWholeFile(out);
  }
};

TEST_F(RecipientTest, FindsEachRecipientOfOpensslEnvelopes) {
  OwnedCert erika(qem::testing::kSignerCertDer), max(qem::testing::kRevokedSignerCertDer);
  // The empty list gives definite lengths, -stream gives indefinite ones; both forms have to lead
  // to the same certificates.
  for (const std::vector<std::string>& form : {std::vector<std::string>{}, std::vector<std::string>{"-stream"}}) {
    bool ok = false;
    const auto infos = recipientInfosOf(envelope(form), ok);
    ASSERT_TRUE(ok) << pelmo::ASNBuild::lastError();
    ASSERT_EQ(infos.size(), 2u);
    StandInManager manager;
    // Both certificates are reported in each search, so finding the right one for each
    // RecipientInfo shows that the other was turned down.
    manager.stores = {{erika.h, max.h}};
    const std::string expected[] = {erika.part(12), max.part(12)};
    for (std::size_t i = 0; i < 2; ++i) {
      CertHandle found{nullptr, nullptr};
      ASSERT_TRUE(findRecipientCertificate(manager.handle(), found,
                                           reinterpret_cast<const unsigned char*>(infos[i].data()),
                                           static_cast<unsigned>(infos[i].size())));
      const PelmoBuffer_C whole = found.functions->getBuffer(found.object, 12);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data), whole.length), expected[i]);
      // The search handed over one reference, which has to be given back here; the references of
      // the OwnedCert holders are separate.
      found.functions->release(found.object);
    }
    // The encrypted key goes to the sink in one write.
    std::string key;
    int writes = 0;
    struct Sink {
      std::string* key;
      int* writes;
    } sink{&key, &writes};
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
    // fits the first slot of the table. Key and counter are reached through the context pointer
    // instead.
    static const void* table[] = {reinterpret_cast<const void*>(+[](void* c, const char* d, int n) {
      auto* s = static_cast<Sink*>(c);
      s->key->append(d, static_cast<std::size_t>(n));
      ++*s->writes;
    })};
    EXPECT_TRUE(matchRecipientInfo(erika.h, {&sink, table},
                                   {reinterpret_cast<const unsigned char*>(infos[0].data()),
                                    static_cast<unsigned>(infos[0].size())}));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(key.size(), 256u);  // RSA 2048
    // The other recipient's certificate does not match the first RecipientInfo, although the
    // envelope names it too.
    EXPECT_FALSE(matchRecipientInfo(max.h, {nullptr, nullptr},
                                    {reinterpret_cast<const unsigned char*>(infos[0].data()),
                                     static_cast<unsigned>(infos[0].size())}));
  }
}

// The manager of pelmocs2 over two ZIP stores of the test PKI's certificates: the only test of
// this program that builds the process's manager.
// The process's manager is built once from the stores added before its first use, so the
// stores are made once per process and outlive every repetition of the test.
CertManagerHandle managerWithZipStores() {
  // A static local runs its initializer once per process, so later calls return the same handle
  // and do not add the stores again.
  static const CertManagerHandle manager = [] {
    const std::filesystem::path folder = qem::testing::TestTempDir() / "recipient-stores";
    std::filesystem::create_directories(folder);
    const std::string_view contents[] = {qem::testing::kSignerCertDer, qem::testing::kRevokedSignerCertDer};
    constexpr unsigned kUserCategory = 2;
    for (int i = 0; i < 2; ++i) {
      const std::string archive = (folder / ("store" + std::to_string(i) + ".zip")).string();
      CertStoreHandle store = pelmoCreateZipStore("recipients", archive.c_str(), 0);
      if (!store.store) continue;
      // The reference is held only while the certificate is added and is given back before the
      // archive is registered by its path.
      store.functions->addRef(store.store);
      const std::string der = qem::testing::ReadPkiText(contents[i]);
      store.functions->addCertificate(store.store, reinterpret_cast<const unsigned char*>(der.data()),
                                      static_cast<unsigned>(der.size()), kUserCategory);
      store.functions->release(store.store);
      // Path and store name are the same as in the creation above.
      pelmoAddCertStore(archive.c_str(), "recipients", 0);
    }
    return pelmoGetCertManager();
  }();
  return manager;
}

TEST_F(RecipientTest, FindsRecipientsInTheManagersZipStores) {
  const CertManagerHandle manager = managerWithZipStores();
  ASSERT_NE(manager.functions, nullptr);
  bool ok = false;
  const auto infos = recipientInfosOf(envelope({"-stream"}), ok);
  ASSERT_EQ(infos.size(), 2u);
  // The certificates lie in two stores, so the two lookups together succeed only if the manager
  // searches both.
  const std::string expected[] = {qem::testing::ReadPkiText(qem::testing::kSignerCertDer),
                                  qem::testing::ReadPkiText(qem::testing::kRevokedSignerCertDer)};
  // Holds the manager during the lookups; the call with -1 at the end takes this reference back.
  manager.functions->changeRef(manager.object, 1);
  for (std::size_t i = 0; i < 2; ++i) {
    CertHandle found{nullptr, nullptr};
    ASSERT_TRUE(findRecipientCertificate(manager, found, reinterpret_cast<const unsigned char*>(infos[i].data()),
                                         static_cast<unsigned>(infos[i].size())));
    const PelmoBuffer_C whole = found.functions->getBuffer(found.object, 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data), whole.length), expected[i]);
    found.functions->release(found.object);
  }
  manager.functions->changeRef(manager.object, -1);
}

TEST_F(RecipientTest, KeyIdRecipientIsNotFound) {
  OwnedCert erika(qem::testing::kSignerCertDer), max(qem::testing::kRevokedSignerCertDer);
  bool ok = false;
  // A key-id recipient does not fit the tree: the envelope as a whole does not read.
  const auto infos = recipientInfosOf(envelope({"-keyid"}), ok);
  EXPECT_FALSE(ok);
  ASSERT_FALSE(infos.empty());  // the first RecipientInfo was met before the tree refused it
  StandInManager manager;
  manager.stores = {{erika.h, max.h}};
  // Each collected RecipientInfo is now tried alone. It carries a key identifier in place of
  // issuer and serial, so readRecipient obtains no issuer and the lookup fails, although the
  // manager has both certificates.
  for (const auto& info : infos) {
    CertHandle found{nullptr, nullptr};
    EXPECT_FALSE(findRecipientCertificate(manager.handle(), found,
                                          reinterpret_cast<const unsigned char*>(info.data()),
                                          static_cast<unsigned>(info.size())));
    // A failed lookup leaves the caller's handle as it was, here empty.
    EXPECT_EQ(found.object, nullptr);
  }
}

TEST_F(RecipientTest, LastStoreReportingTheCertificateWins) {
  // The same certificate is parsed twice. The contents are equal but the objects differ, so
  // comparing the object pointers tells which store's copy was handed out.
  OwnedCert first(qem::testing::kSignerCertDer), second(qem::testing::kSignerCertDer);
  bool ok = false;
  const auto infos = recipientInfosOf(envelope({}), ok);
  ASSERT_EQ(infos.size(), 2u);
  StandInManager manager;
  manager.stores = {{first.h}, {second.h}};
  CertHandle found{nullptr, nullptr};
  ASSERT_TRUE(findRecipientCertificate(manager.handle(), found,
                                       reinterpret_cast<const unsigned char*>(infos[0].data()),
                                       static_cast<unsigned>(infos[0].size())));
  // Both copies match; onFound replaces the first when the second one matches, and releases the
  // reference it had on the first.
  EXPECT_EQ(found.object, second.h.object);
  found.functions->release(found.object);
  // No search slot, or an empty manager: false.
  CertManagerFunctions none{};
  EXPECT_FALSE(findRecipientCertificate({&manager, &none}, found,
                                        reinterpret_cast<const unsigned char*>(infos[0].data()),
                                        static_cast<unsigned>(infos[0].size())));
}

// A certificate stand-in with a chosen serial and the issuer of Erika's certificate.
struct SerialCert {
  std::string serial, issuer;
  CertFunctions table{};
  // Type 9 gives the serial and any other type the issuer, which is enough because the match asks
  // for 9 and 13 only. The result points into the strings of this object and is valid while they
  // are unchanged.
  static PelmoBuffer_C buffer(void* o, int type) {
    auto* self = static_cast<SerialCert*>(o);
    const std::string& s = type == 9 ? self->serial : self->issuer;
    return {reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size())};
  }
  CertHandle handle() {
    table.getBuffer = &SerialCert::buffer;
    return {this, &table};
  }
};

TEST(RecipientMatch, SerialsCompareWithoutLeadingZeros) {
  OwnedCert erika(qem::testing::kSignerCertDer);
  const std::string issuer = erika.part(13);
  struct Case {
    // Zeros are dropped in front on both sides, so 00 8A 12 equals 8A 12. A zero at the end is
    // part of the number: 8A 12 and 8A 12 00 differ in length, 2 against 3. A serial of 00 shrinks
    // to nothing and equals an empty one.
    const char* recipient;
    const char* certificate;
    bool match;
  } cases[] = {{"00 8A 12", "8A 12", true}, {"8A 12", "00 00 8A 12", true}, {"8A 12", "8A 12 00", false},
               {"8A 13", "8A 12", false}, {"00", "", true}};
  for (const Case& c : cases) {
    SerialCert cert{Hex(c.certificate), issuer};
    const std::string serial = Hex(c.recipient);
    // Built by hand so that the serial's octets can be chosen freely. The issuer is the real name
    // element, so the result depends on the serial alone.
    const std::string info =
        Tlv(0x30, Tlv(0x02, "\x00") + Tlv(0x30, issuer + Tlv(0x02, serial)) +
                      Tlv(0x30, Tlv(0x06, Hex("2A864886F70D010101")) + Tlv(0x05, "")) + Tlv(0x04, "key"));
    EXPECT_EQ(matchRecipientInfo(cert.handle(), {nullptr, nullptr},
                                 {reinterpret_cast<const unsigned char*>(info.data()), static_cast<unsigned>(info.size())}),
              c.match)
        << c.recipient << " / " << c.certificate;
  }
  // Another issuer with the same serial does not match.
  SerialCert other{Hex("8A 12"), OwnedCert(qem::testing::kIntermediateCertDer).part(13)};
  // Calls the comparison directly, without DER around the values. The serials are equal, so only
  // the issuer can cause the refusal.
  EXPECT_FALSE(recipientMatchesCertificate(other.handle(), {reinterpret_cast<const unsigned char*>(issuer.data()),
                                                            static_cast<unsigned>(issuer.size())},
                                           {reinterpret_cast<const unsigned char*>("\x8A\x12"), 2}));
}

TEST(RecipientMatch, MalformedRecipientInfosGiveFalse) {
  OwnedCert erika(qem::testing::kSignerCertDer);
  const std::string issuer = erika.part(13);
  // The beginning common to the broken inputs below. It names the issuer of the certificate in the
  // store, so the refusals come from the structure and not from a foreign name.
  const std::string body = Tlv(0x02, "\x00") + Tlv(0x30, issuer + Tlv(0x02, "\x01"));
  const std::string bad[] = {
      Tlv(0x31, body + Tlv(0x30, Tlv(0x06, Hex("2A864886F70D010101"))) + Tlv(0x04, "k")),  // SET, not SEQUENCE
      Tlv(0x30, body + Tlv(0x30, Tlv(0x06, Hex("2A864886F70D010101")))),                    // no key
      Tlv(0x30, body).substr(0, 10),                                                         // truncated
      std::string()};
  StandInManager manager;
  manager.stores = {{erika.h}};
  for (const std::string& b : bad) {
    EXPECT_FALSE(matchRecipientInfo(erika.h, {nullptr, nullptr},
                                    {reinterpret_cast<const unsigned char*>(b.data()), static_cast<unsigned>(b.size())}));
    CertHandle found{nullptr, nullptr};
    EXPECT_FALSE(findRecipientCertificate(manager.handle(), found, reinterpret_cast<const unsigned char*>(b.data()),
                                          static_cast<unsigned>(b.size())));
  }
  // The count is still 0 after all inputs: the RecipientInfo is read first, and a failed read
  // returns before the manager is called.
  EXPECT_EQ(manager.searches, 0);
}

}  // namespace
