// The certificate list's loaders: a folder of test-PKI files and zip(1) archives, system stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/zip/zip_reader.h"
#include "core/trust/trust_list_import.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/win_errors.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

using qem::testing::ReadWholeFile;

// Throws on a non-zero exit status, so a failing tool ends the test here and not later with a
// misleading count.
void RunShell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// How often the list holds the DER image of the test-PKI file.
int CountOf(const CqemCertList& list, std::string_view derFile) {
  // derFile has to name the DER form even if the certificate was loaded from PEM or base64,
  // because m_der holds the decoded image.
  const std::string der = ReadWholeFile(PkiFile(derFile));
  int count = 0;
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const CqemString& image = list.GetAt(i)->m_der;
    if (std::string(image.GetText(), image.GetLength()) == der) ++count;
  }
  return count;
}

// Returns the first entry with the image, or null when there is none. The tests dereference the
// result directly, so they first make sure that the certificate is listed.
const CqemCertificate* Find(const CqemCertList& list, std::string_view derFile) {
  const std::string der = ReadWholeFile(PkiFile(derFile));
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const CqemString& image = list.GetAt(i)->m_der;
    if (std::string(image.GetText(), image.GetLength()) == der) return list.GetAt(i);
  }
  return nullptr;
}

// Empties the folder first: the tests below check exact totals, which left-over files would
// change.
fs::path TestDir(const char* name) {
  const fs::path dir = qem::testing::TestTempDir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The folder: the root twice (DER as ROOT.CER, PEM as root.crt), the intermediate as PEM .crt,
// Erika as bare base64 .b64, a damaged .cer, a .txt and a sub-folder that are not read, and
// certs.zip with Max stored and the OCSP responder deflated (and a .txt entry not read).
TEST(CertListLoadTest, FolderKeepsOneEntryPerCertificate) {
  const fs::path dir = TestDir("folder");
  fs::copy_file(PkiFile(qem::testing::kRootRsaCertDer), dir / "ROOT.CER");
  fs::copy_file(PkiFile(qem::testing::kRootRsaCert), dir / "root.crt");
  fs::copy_file(PkiFile(qem::testing::kIntermediateCert), dir / "ca1.crt");
  // The command writes plain base64 without PEM header and footer lines, so this file covers the
  // third encoding next to DER and PEM.
  RunShell("base64 -w 64 '" + PkiFile(qem::testing::kSignerCertDer) + "' > '" +
           (dir / "erika.b64").string() + "'");
  // The ending is accepted but the content cannot be decoded. LoadFolder is still expected to
  // return QEM_S_OK, so one damaged file does not stop the rest.
  fs::copy_file(PkiFile(qem::testing::kBadCertTruncated), dir / "broken.cer");
  fs::copy_file(PkiFile(qem::testing::kTsaCert), dir / "tsa.txt");
  fs::create_directories(dir / "sub");
  fs::copy_file(PkiFile(qem::testing::kEcSignerCertDer), dir / "sub" / "eva.cer");
  // The sources of the archive stay outside the loaded folder. Loose copies there would hide
  // whether the certificates really came through the archive.
  const fs::path work = TestDir("folder_zip");
  fs::copy_file(PkiFile(qem::testing::kRevokedSignerCertDer), work / "MAX.DER");
  fs::copy_file(PkiFile(qem::testing::kOcspCert), work / "ocsp.crt");
  fs::copy_file(PkiFile(qem::testing::kTsaCert), work / "tsa.txt");
  const std::string zip = (dir / "certs.zip").string();
  // Two calls fill one archive: the first stores MAX.DER with -0, the second appends the other two
  // with -9. Changing into the folder first keeps the entry names free of directories.
  RunShell("cd '" + work.string() + "' && zip -q -0 '" + zip + "' MAX.DER && zip -q -9 '" + zip +
           "' ocsp.crt tsa.txt");

  // Both entry methods are on the path under test.
  CqemZipReader reader;
  ASSERT_EQ(reader.Open(zip.c_str()), QEM_S_OK);
  std::vector<WORD> methods;
  DWORD position = 0;
  CqemZipEntry entry;
  while (reader.NextEntry(position, entry)) methods.push_back(entry.compressionMethod);
  // Method 0 is stored and 8 is deflated, in the order MAX.DER, ocsp.crt, tsa.txt. If the tool
  // chose otherwise, the test stops here, as it would no longer cover both methods.
  ASSERT_EQ(methods, (std::vector<WORD>{0, 8, 8}));

  CqemCertList list;
  // The kind passed here applies to certificates whose decoding set none of their own; the root
  // keeps kSelfIssued, as the first row shows. The level 1 applies to all of them.
  ASSERT_EQ(list.LoadFolder(dir.string().c_str(), CqemCertificate::kCaCertificate, 1), QEM_S_OK);
  struct Case {
    std::string_view der;
    int count;
    BYTE kind;
  };
  const Case cases[] = {
      {qem::testing::kRootRsaCertDer, 1, CqemCertificate::kSelfIssued},  // decoding's kind stays
      {qem::testing::kIntermediateCertDer, 1, CqemCertificate::kCaCertificate},
      {qem::testing::kSignerCertDer, 1, CqemCertificate::kCaCertificate},
      {qem::testing::kRevokedSignerCertDer, 1, CqemCertificate::kCaCertificate},
      {qem::testing::kOcspCertDer, 1, CqemCertificate::kCaCertificate},
      {qem::testing::kTsaCertDer, 0, 0},
      {qem::testing::kEcSignerCertDer, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.der));
    ASSERT_EQ(CountOf(list, c.der), c.count);
    // Find returns null for a certificate that is not listed, so these rows must end before the
    // checks below.
    if (c.count == 0) continue;
    EXPECT_EQ(Find(list, c.der)->m_bKind, c.kind);
    EXPECT_EQ(Find(list, c.der)->m_bTrustLevel, 1);
  }
  // Five entries: the root merged from its two files, the intermediate, the signer, and the two
  // certificates from the archive.
  EXPECT_EQ(list.GetCount(), 5u);

  // The certificate files again: merged, the level raised where offered higher.
  const std::string folder = dir.string() + "/";
  // With the archive gone, the second load reads the loose files only. The count must stay at 5,
  // so entries whose source has vanished remain listed.
  fs::remove(dir / "certs.zip");
  ASSERT_EQ(list.LoadFolder(folder.c_str(), 0, 2), QEM_S_OK);
  EXPECT_EQ(list.GetCount(), 5u);
  // The entry had level 1 and is offered 2, so merging raises it instead of adding a second entry.
  EXPECT_EQ(Find(list, qem::testing::kSignerCertDer)->m_bTrustLevel, 2);
}

// Archives: the name test ignores case, the same certificate under two names is listed twice,
// a file that is no archive adds nothing; failures are results.
TEST(CertListLoadTest, ZipArchivesAndFailures) {
  const fs::path dir = TestDir("zips");
  fs::copy_file(PkiFile(qem::testing::kSignerCertDer), dir / "A.CER");
  // Holds a valid certificate under an ending that is not accepted. It shows that the name
  // decides, both as an archive entry and when loaded directly.
  fs::copy_file(PkiFile(qem::testing::kSignerCert), dir / "b.txt");
  fs::copy_file(PkiFile(qem::testing::kSignerCert), dir / "again.crt");
  RunShell("cd '" + dir.string() + "' && zip -q twice.zip A.CER again.crt b.txt");
  fs::copy_file(PkiFile(qem::testing::kSignerCert), dir / "plain.zip");

  CqemCertList list;
  EXPECT_EQ(list.LoadFromZip((dir / "twice.zip").string().c_str(), 0, 0), QEM_S_OK);
  EXPECT_EQ(CountOf(list, qem::testing::kSignerCertDer), 2);
  // Three entries went in and b.txt is skipped, which leaves two with the same image. Loading a
  // folder merges such doubles; loading an archive does not.
  EXPECT_EQ(list.GetCount(), 2u);

  CqemCertList other;
  // The result must be positive as a signed number. Without the cast an error code with the top
  // bit set would also be greater than 0.
  EXPECT_GT(static_cast<LONG>(other.LoadFromZip((dir / "plain.zip").string().c_str(), 0, 0)), 0);
  // A failure of the system is reported as the base value combined with the Win32 code, so the
  // cause stays readable in the result.
  const DWORD missing = QEM_E_WIN32_BASE | ERROR_FILE_NOT_FOUND;
  EXPECT_EQ(other.LoadFromZip((dir / "none.zip").string().c_str(), 0, 0), missing);
  EXPECT_EQ(other.LoadFile((dir / "none.cer").string().c_str(), 0, 0), missing);
  EXPECT_EQ(other.LoadFile((dir / "b.txt").string().c_str(), 0, 0), QEM_E_INVALID_PARAMETER);
  // An accepted ending with undecodable content gives 0, while a refused ending gives
  // QEM_E_INVALID_PARAMETER in the line above.
  EXPECT_EQ(other.LoadFile(PkiFile(qem::testing::kBadCertTag).c_str(), 0, 0), 0u);
  EXPECT_EQ(other.LoadFolder((dir / "no such").string().c_str(), 0, 0),
            QEM_E_WIN32_BASE | ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(other.LoadFolder(nullptr, 0, 0), QEM_E_INVALID_PARAMETER);
  // The list was shared by all the calls above, so this also shows that none of them left a
  // partial entry behind.
  EXPECT_EQ(other.GetCount(), 0u);
}

// Replacing an existing entry lets tests add the same certificate again without an error. If out
// is given, it receives a context that the caller must free; that context stays valid after the
// store handle is closed. The ASSERT macros leave only this helper, not the calling test.
void AddToStore(const char* name, std::string_view derFile, PCCERT_CONTEXT* out = nullptr) {
  const std::string der = ReadWholeFile(PkiFile(derFile));
  HCERTSTORE store = CertOpenSystemStoreA(0, name);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(CertAddEncodedCertificateToStore(
      store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, out));
  CertCloseStore(store, 0);
}

// "CA" holds the intermediate and the root, "Root" the root: in either order the root ends at
// the "Root" level 2 and the intermediate at the "CA" level 0, each listed once.
TEST(CertListLoadTest, CaAndRootStoresGiveTrustLevels) {
  AddToStore("CA", qem::testing::kIntermediateCertDer);
  AddToStore("CA", qem::testing::kRootRsaCertDer);
  AddToStore("Root", qem::testing::kRootRsaCertDer);
  // Both orders matter. With "CA" first, the root enters at 0 and must be raised to 2; with "Root"
  // first, it enters at 2 and the later offer of 0 must not lower it.
  const char* orders[][2] = {{"CA", "Root"}, {"Root", "CA"}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order[0]);
    CqemCertList list;
    for (const char* store : order)
      ASSERT_EQ(list.LoadFromSystemStore(store, nullptr, 0xFFFFFFFFu, 0,
                                         std::string_view(store) == "Root" ? 2 : 0),
                1u);
    // Holds only while the two stores contain nothing but the certificates added above, so another
    // test that adds to them would break this count.
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Find(list, qem::testing::kRootRsaCertDer)->m_bTrustLevel, 2);
    EXPECT_EQ(Find(list, qem::testing::kIntermediateCertDer)->m_bTrustLevel, 0);
    // No friendly name was set in the store, yet the entry must have one, so the loader has to
    // supply it.
    EXPECT_EQ(Find(list, qem::testing::kIntermediateCertDer)->m_friendlyName.GetLength() > 0, true);
  }
  CqemCertList list;
  // A store that cannot be opened gives the translated status and leaves the list empty.
  EXPECT_EQ(list.LoadFromSystemStore("no/such", nullptr, 0xFFFFFFFFu, 0, 0),
            CqemWin32Status(E_INVALIDARG));
  EXPECT_EQ(list.GetCount(), 0u);
}

// The filters over a store with Erika (e-mail protection, signature key, key container) and
// Max (no properties).
TEST(CertListLoadTest, StoreFilters) {
  PCCERT_CONTEXT erika = nullptr;
  AddToStore("My", qem::testing::kSignerCertDer, &erika);
  AddToStore("My", qem::testing::kRevokedSignerCertDer);
  const BYTE eku[] = {0x30, 0x0A, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04};
  CRYPT_DATA_BLOB blob{sizeof eku, const_cast<BYTE*>(eku)};
  ASSERT_TRUE(CertSetCertificateContextProperty(erika, CERT_ENHKEY_USAGE_PROP_ID, 0, &blob));
  // The structure takes writable, zero-terminated WCHAR text, which these arrays give whatever the
  // width of wchar_t.
  WCHAR container[] = {'c', '1', 0};
  WCHAR provider[] = {'p', 'r', 'o', 'v', 0};
  CRYPT_KEY_PROV_INFO info{container, provider, 1, 0, 0, nullptr, AT_SIGNATURE};
  ASSERT_TRUE(CertSetCertificateContextProperty(erika, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  // The context came from AddToStore and is freed once both properties are set. The properties
  // stay with the store's entry, where the loads below read them.
  CertFreeCertificateContext(erika);

  struct Case {
    const char* name;
    const char* provider;
    DWORD mask;
    DWORD flags;
    int erika;
    int max;
  };
  // A missing property does not exclude a certificate from the usage and provider filters: the one
  // without properties passes "exchange e-mail bit" and "provider differs". The one with a
  // signature key fails both, and "Prov" against "prov" shows that the provider name is compared
  // with case.
  const Case cases[] = {
      {"any usage", nullptr, 0xFFFFFFFFu, 0, 1, 1},
      {"signature e-mail bit", nullptr, 0x100, 0, 1, 1},
      {"exchange e-mail bit", nullptr, 0x10000, 0, 0, 1},
      {"client auth", nullptr, 0x1000, 0, 0, 1},
      {"container needed", nullptr, 0xFFFFFFFFu, 0x80000000u, 1, 0},
      {"provider matches", "prov", 0xFFFFFFFFu, 0, 1, 1},
      {"provider differs", "Prov", 0xFFFFFFFFu, 0, 0, 1},
      // Erika by her key-type property, Max (nonRepudiation only) by his usage class.
      {"signature key kind", nullptr, 0xFFFFFFFFu, 2, 1, 1},
      {"exchange key kind", nullptr, 0xFFFFFFFFu, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemCertList list;
    // The result is 1 even in the last row, where no certificate passes, so an empty selection is
    // no failure.
    ASSERT_EQ(list.LoadFromSystemStore("My", c.provider, c.mask, c.flags, 0), 1u);
    EXPECT_EQ(CountOf(list, qem::testing::kSignerCertDer), c.erika);
    EXPECT_EQ(CountOf(list, qem::testing::kRevokedSignerCertDer), c.max);
    // The entry is looked up only in rows that expect it, since Find would return null in the
    // others.
    if (c.erika) {
      const CqemCertificate* e = Find(list, qem::testing::kSignerCertDer);
      EXPECT_EQ(std::string(e->m_providerName.GetText(), e->m_providerName.GetLength()), "prov");
      EXPECT_EQ(e->m_dwKeySpec, AT_SIGNATURE);
    }
  }
}

// The token modules' reader over an open memory store: Erika with e-mail protection and an
// exchange key in a container, Max without properties, the TSA with code signing only.
TEST(CertListLoadTest, StoreCertificatesWithUsageAndKeyFilters) {
  // A memory store starts empty and belongs to this test alone, so the system stores filled by the
  // other tests cannot affect the counts.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  ASSERT_NE(store, nullptr);
  // An empty eku or a keySpec of 0 leaves the property unset, which the filters treat differently
  // from a property with a value.
  auto add = [&](std::string_view derFile, const std::vector<BYTE>& eku, DWORD keySpec) {
    const std::string der = ReadWholeFile(PkiFile(derFile));
    PCCERT_CONTEXT context = nullptr;
    // CERT_STORE_ADD_NEW fails if the certificate is already there, so each one can be added just
    // once.
    ASSERT_TRUE(CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_NEW, &context));
    if (!eku.empty()) {
      CRYPT_DATA_BLOB blob{static_cast<DWORD>(eku.size()), const_cast<BYTE*>(eku.data())};
      ASSERT_TRUE(CertSetCertificateContextProperty(context, CERT_ENHKEY_USAGE_PROP_ID, 0, &blob));
    }
    if (keySpec) {
      WCHAR container[] = {'k', '1', 0};
      WCHAR provider[] = {'p', 'r', 'o', 'v', 0};
      CRYPT_KEY_PROV_INFO info{container, provider, 1, 0, 0, nullptr, keySpec};
      ASSERT_TRUE(CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    }
    CertFreeCertificateContext(context);
  };
  add(qem::testing::kSignerCertDer,
      {0x30, 0x0A, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04}, AT_KEYEXCHANGE);
  add(qem::testing::kRevokedSignerCertDer, {}, 0);
  add(qem::testing::kTsaCertDer,
      {0x30, 0x0A, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03}, 0);

  struct Case {
    const char* name;
    DWORD usage, keySpec;
    int erika, max;
  };
  // The masks differ from those of LoadFromSystemStore: the signature e-mail bit is 1 here and
  // 0x100 there, client authentication 16 and 0x1000. Values must not be carried from one call to
  // the other. Asking for a key kind here also drops the certificate without a key, which the
  // other loader keeps for "signature key kind".
  const Case cases[] = {
      {"the soft token's call", 0xFFFFFFFFu, 0, 1, 1},
      {"exchange e-mail bit", 0x10000, 0, 1, 1},
      {"signature e-mail bit", 1, 0, 0, 1},
      {"client authentication", 16, 0, 0, 1},
      {"exchange keys only", 0xFFFFFFFFu, AT_KEYEXCHANGE, 1, 0},
      {"signature keys only", 0xFFFFFFFFu, AT_SIGNATURE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemCertList list;
    ASSERT_EQ(list.AddStoreCertificates(store, c.usage, c.keySpec, 0), 1u);
    EXPECT_EQ(CountOf(list, qem::testing::kSignerCertDer), c.erika);
    EXPECT_EQ(CountOf(list, qem::testing::kRevokedSignerCertDer), c.max);
    // Stays 0 even with the full usage mask, so 0xFFFFFFFF does not turn the usage filter off.
    EXPECT_EQ(CountOf(list, qem::testing::kTsaCertDer), 0);  // no usage of the three
  }
  // A second pass adds nothing: listed images stay as they are.
  CqemCertList list;
  // The first pass lists two of the three certificates. The second meets the same images and must
  // leave the count at 2.
  ASSERT_EQ(list.AddStoreCertificates(store, 0xFFFFFFFFu, 0, 0), 1u);
  ASSERT_EQ(list.AddStoreCertificates(store, 0xFFFFFFFFu, 0, 0), 1u);
  EXPECT_EQ(list.GetCount(), 2u);
  const CqemCertificate* erika = Find(list, qem::testing::kSignerCertDer);
  EXPECT_EQ(std::string(erika->m_providerName.GetText(), erika->m_providerName.GetLength()), "prov");
  EXPECT_EQ(std::string(erika->m_containerName.GetText(), erika->m_containerName.GetLength()), "k1");
  EXPECT_EQ(erika->m_dwProviderType, 1u);
  EXPECT_EQ(erika->m_dwKeySpec, AT_KEYEXCHANGE);
  // Without a key property the container name stays empty, so a caller can tell such entries from
  // those that name a key.
  EXPECT_EQ(Find(list, qem::testing::kRevokedSignerCertDer)->m_containerName.GetLength(), 0u);
  EXPECT_TRUE(CertCloseStore(store, 0));
  // A null store is reported as an invalid handle rather than as an empty selection.
  EXPECT_EQ(list.AddStoreCertificates(nullptr, 0xFFFFFFFFu, 0, 0),
            QEM_E_WIN32_BASE | ERROR_INVALID_HANDLE);
}

}  // namespace

// Archives one level down are read, the folder's own and deeper ones are not; a signed
// container (not imported yet) counts as rejected and decides the result.
TEST(CertListLoadTest, ZipFoldersReadTheSubFolders) {
  const fs::path dir = TestDir("zip_folders");
  // The certificates to be packed lie outside the searched tree, so they can reach the list
  // through an archive only.
  const fs::path work = TestDir("zip_folders_work");
  fs::copy_file(PkiFile(qem::testing::kRevokedSignerCertDer), work / "max.der");
  fs::copy_file(PkiFile(qem::testing::kOcspCertDer), work / "ocsp.der");
  fs::copy_file(PkiFile(qem::testing::kTsaCertDer), work / "tsa.der");
  fs::create_directories(dir / "a" / "deeper");
  fs::create_directories(dir / "b");
  // Packs one file of the work folder into an archive at the given path. Changing into that folder
  // first makes the entry a plain file name.
  auto zipOf = [&](const fs::path& zip, const char* entry) {
    RunShell("cd '" + work.string() + "' && zip -q '" + zip.string() + "' " + entry);
  };
  // Each archive holds a different certificate, so the list shows which of them were read: the
  // OCSP one stands for the top folder, the revoked signer's for the first level and the TSA's for
  // the level below.
  zipOf(dir / "top.zip", "ocsp.der");
  zipOf(dir / "a" / "MAX.ZIP", "max.der");
  zipOf(dir / "a" / "deeper" / "tsa.zip", "tsa.der");
  // A loose certificate in a sub-folder, which would raise the count to 2 if this loader took more
  // than archives.
  fs::copy_file(PkiFile(qem::testing::kEcSignerCertDer), dir / "a" / "eva.cer");

  CqemCertList list;
  EXPECT_EQ(CqemLoadZipFolders(list, dir.string().c_str(), CqemCertificate::kCaCertificate, 1),
            QEM_S_OK);
  EXPECT_EQ(list.GetCount(), 1u);
  ASSERT_EQ(CountOf(list, qem::testing::kRevokedSignerCertDer), 1);
  EXPECT_EQ(Find(list, qem::testing::kRevokedSignerCertDer)->m_bTrustLevel, 1);

  std::ofstream(dir / "b" / "lists.zip.p7m") << "a signed container";
  CqemCertList withContainer;
  // The result is 0 although MAX.ZIP was read and its certificate is listed. A caller must not
  // take 0 to mean that nothing was added.
  EXPECT_EQ(CqemLoadZipFolders(withContainer, (dir.string() + "/").c_str(), 0, 0), 0u);
  EXPECT_EQ(withContainer.GetCount(), 1u);
  // The rejected container has to stay where it was.
  EXPECT_TRUE(fs::exists(dir / "b" / "lists.zip.p7m"));

  CqemCertList none;
  // A missing folder counts as nothing to load and gives QEM_S_OK, unlike LoadFolder, which
  // reports ERROR_PATH_NOT_FOUND for it. A null path is an error in both.
  EXPECT_EQ(CqemLoadZipFolders(none, (dir / "missing").string().c_str(), 0, 0), QEM_S_OK);
  EXPECT_EQ(none.GetCount(), 0u);
  EXPECT_EQ(CqemLoadZipFolders(none, nullptr, 0, 0), QEM_E_INVALID_PARAMETER);
}
