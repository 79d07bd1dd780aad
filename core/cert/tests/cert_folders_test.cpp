// The folder look-ups: newest time-named files and the CA sub-folders of a revocation-list folder.
#include "core/cert/cert_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_file_images.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

// Deletes the tree left by an earlier run before creating the folder again, so a test sees only
// what it places there itself. The table tests call it once per row with the same name, which
// keeps one row's files out of the next. Each test uses a name of its own, because a shared name
// would let one test delete the other's files.
fs::path FolderTestDir(const char* name) {
  const fs::path dir = qem::testing::TestTempDir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The content is no certificate and no list, so this suits only look-ups decided by the file name.
// The temporary stream closes at the end of the statement, so the file is complete on return.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Turns a DER file of the test PKI into the key that the CA folder look-ups take. A failed
// SetBytes is reported with EXPECT because ASSERT needs a function returning void; the caller then
// goes on with whatever the string holds.
CqemString DerOf(std::string_view file) {
  const std::string bytes = qem::testing::ReadPkiText(file);
  CqemString der;
  EXPECT_EQ(der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  return der;
}

}  // namespace

TEST(NewestFile, PicksTheGreatestTimeNamedFile) {
  const fs::path dir = FolderTestDir("newest");
  // Each name covers one rule. As plain text "zzz.crl" would beat both lists, since 'z' sorts
  // after '2', and the 2099 file has the greatest time but the wrong ending for "*.crl". The
  // winner's upper-case ending must still match the lower-case pattern.
  for (const char* name :
       {"20090101000000Z.crl", "20100101000000Z.CRL", "zzz.crl", "20990101000000Z.txt", "nodot"})
    Touch(dir / name);
  const std::string folder = dir.string() + "/";
  struct Case {
    const char* pattern;
    DWORD rc;
    const char* name;
  } const cases[] = {
      {"*.crl", QEM_S_OK, "20100101000000Z.CRL"},  // zzz is no time text, the ending ignores case
      {"*.txt", QEM_S_OK, "20990101000000Z.txt"},
      {"*.pkd", QEM_E_NOT_IN_FOLDER, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The start value is not empty, so the "*.pkd" row also proves that a look-up without a result
    // clears the caller's string.
    CqemString path("stale");
    EXPECT_EQ(CqemFindNewestFile(folder.c_str(), c.pattern, path), c.rc);
    // Both sides turn null into "", because EXPECT_STREQ treats a null pointer and an empty string
    // as different.
    EXPECT_STREQ(path.GetText() ? path.GetText() : "", c.name ? (folder + c.name).c_str() : "");
  }
  CqemString path("stale");
  // A folder that does not exist gives the same code as a folder without a match, and it clears
  // the path as well.
  EXPECT_EQ(CqemFindNewestFile((dir / "missing/").string().c_str(), "*.crl", path),
            QEM_E_NOT_IN_FOLDER);
  EXPECT_TRUE(path.IsEmpty());
}

// The one rule for a CA folder's newest list, which the chain validation (through the CA list
// file's "Folder" key) and the revocation-list module share.
TEST(NewestFile, NewestListTakesOnlyTheListFileForm) {
  // The entries of files become small files and those of folders become directories. A null newest
  // stands for no result, where the path must come back empty.
  struct Case {
    const char* name;
    std::vector<const char*> files;
    std::vector<const char*> folders;
    DWORD rc;
    const char* newest;
  } const cases[] = {
      {"greatest time wins",
       {"20080101000000Z.crl", "20090101000000z.crl"},
       {},
       QEM_S_OK,
       "20090101000000z.crl"},
      {"the ending in any case",
       {"20080101000000Z.crl", "20090101000000Z.CRL"},
       {},
       QEM_S_OK,
       "20090101000000Z.CRL"},
      {"13 digits, a letter among them, a longer ending",
       {"20080101000000Z.crl", "2099010100000Z.crl", "2099010100000AZ.crl",
        "20990101000000Z.crl.bak"},
       {},
       QEM_S_OK,
       "20080101000000Z.crl"},
      {"a folder named like a list",
       {"20080101000000Z.crl"},
       {"20990101000000Z.crl"},
       QEM_S_OK,
       "20080101000000Z.crl"},
      {"none", {"zzz.crl"}, {}, QEM_E_NOT_IN_FOLDER, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows use the same folder name, so the 2099 names of one row would spoil the next if the
    // folder were not emptied here.
    const fs::path dir = FolderTestDir("newest-list");
    for (const char* file : c.files) Touch(dir / file);
    // A directory named 20990101000000Z.crl has the greatest time of its row and must still lose
    // to the 2008 file, so the name alone does not decide.
    for (const char* folder : c.folders) fs::create_directories(dir / folder);
    const std::string folder = dir.string() + "/";
    CqemString path("stale");
    // No pattern is passed here: the look-up brings its own name form of 14 digits, a Z in either
    // case and the ending. In the 13-digit row, "2099010100000Z.crl" would win by its year if that
    // form were looser; the expected answer is the 2008 file.
    EXPECT_EQ(CqemFindNewestCrlInFolder(folder.c_str(), path), c.rc);
    EXPECT_STREQ(path.GetText() ? path.GetText() : "", c.newest ? (folder + c.newest).c_str() : "");
  }
}

// The certificate inside a sub-folder makes it the CA's folder; the key passed in is a DER image,
// not a name. The three sub-folders cover a CA with lists, a CA without lists and a folder with no
// certificate at all.
TEST(CaFolder, FindsTheSubFolderHoldingTheCertificate) {
  const fs::path dir = FolderTestDir("crls");
  fs::create_directories(dir / "root");
  fs::create_directories(dir / "ca1");
  fs::create_directories(dir / "empty");
  fs::copy_file(PkiFile(qem::testing::kRootRsaCertDer), dir / "root" / "root.der");
  // This copy is PEM while the key is read from the DER file, so a match needs the file decoded
  // before the images are compared.
  fs::copy_file(PkiFile(qem::testing::kIntermediateCert), dir / "ca1" / "CA1.CRT");
  fs::copy_file(PkiFile(qem::testing::kCrlEmpty), dir / "ca1" / "20240101000000Z.crl");
  fs::copy_file(PkiFile(qem::testing::kCrlRevoked), dir / "ca1" / "20240602000000Z.crl");
  // A plain text comparison would put this name above the 14-digit one: the first 13 characters
  // agree, then 'Z' sorts after '0'. The expected answer is still 20240602000000Z.crl.
  Touch(dir / "ca1" / "2024060200000Z.crl");  // 13 digits: still a time text, but smaller
  const std::string crl = dir.string();

  const CqemString ca1 = DerOf(qem::testing::kIntermediateCertDer);
  const CqemString root = DerOf(qem::testing::kRootRsaCertDer);
  // This certificate is copied into none of the sub-folders, which makes it the key for the row
  // without a result.
  const CqemString signer = DerOf(qem::testing::kSignerCertDer);
  struct Case {
    const char* what;
    const CqemString* der;
    DWORD folderRc;
    std::string folder;
    DWORD crlRc;
    std::string crlFile;
  } const cases[] = {
      {"ca1 (PEM file)", &ca1, QEM_S_OK, crl + "/ca1", QEM_S_OK, crl + "/ca1/20240602000000Z.crl"},
      {"root without lists", &root, QEM_S_OK, crl + "/root", QEM_E_NOT_IN_FOLDER, ""},
      {"unknown", &signer, QEM_E_NOT_IN_FOLDER, "", QEM_E_NOT_IN_FOLDER, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CqemString path("stale");
    // This call passes the folder with a trailing slash and the list look-up below passes it
    // without one. Both must give paths with a single separator.
    EXPECT_EQ(CqemFindCaFolderIn((crl + "/").c_str(), *c.der, path), c.folderRc);
    EXPECT_EQ(std::string(path.IsEmpty() ? "" : path.GetText()), c.folder);
    // path still holds the folder found above. In the "root without lists" row it goes in as
    // ".../root" and must come back empty, so a failed list look-up may not leave the CA folder
    // behind.
    EXPECT_EQ(CqemFindCrlFileIn(crl.c_str(), *c.der, path), c.crlRc);
    EXPECT_EQ(std::string(path.IsEmpty() ? "" : path.GetText()), c.crlFile);
  }

  CqemString path("stale");
  EXPECT_EQ(CqemFindCaFolderIn((crl + "/missing").c_str(), ca1, path), QEM_E_NOT_IN_FOLDER);
  EXPECT_TRUE(path.IsEmpty());
  // An empty folder text has a code of its own, so a caller can tell an unset folder from one that
  // is missing or holds no match.
  EXPECT_EQ(CqemFindCaFolderIn("", ca1, path), QEM_E_MODULE_INCOMPLETE);
}

// Every folder holding the CA's certificate counts, whatever order the file system lists them
// in: a folder holding only the certificate (as a download entry makes one) hides no list, and
// the newest list of all folders wins.
TEST(CaFolder, EveryFolderHoldingTheCertificateCounts) {
  const CqemString ca1 = DerOf(qem::testing::kIntermediateCertDer);
  // Paths in expected are relative to the test folder. Their order matters: the first one is also
  // the answer required of the single-list look-up, and its folder that of the CA folder look-up.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> lists;  // folder, list file name
    std::vector<const char*> bare;                            // folders with the certificate only
    std::vector<const char*> expected;                        // newest first
  } const cases[] = {
      {"a bare folder sorting first", {{"installed", "20240101000000Z.crl"}}, {"A-new"},
       {"installed/20240101000000Z.crl"}},
      {"a bare folder sorting last", {{"installed", "20240101000000Z.crl"}}, {"z-new"},
       {"installed/20240101000000Z.crl"}},
      {"the newer list in the folder sorting last",
       {{"a-older", "20240101000000Z.crl"}, {"b-newer", "20240602000000Z.crl"}},
       {"A-new", "z-new"},
       {"b-newer/20240602000000Z.crl", "a-older/20240101000000Z.crl"}},
      {"the newer list in the folder sorting first",
       {{"a-newer", "20240602000000Z.crl"}, {"b-older", "20240101000000Z.crl"}},
       {},
       {"a-newer/20240602000000Z.crl", "b-older/20240101000000Z.crl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = FolderTestDir("crls-every");
    // In byte order "A-new" sorts before the folders with lists and "z-new" after them, so a
    // search that stopped at the first or the last match would end in a folder without a list.
    for (const char* folder : c.bare) {
      fs::create_directories(dir / folder);
      fs::copy_file(PkiFile(qem::testing::kIntermediateCertDer), dir / folder / "ca1.der");
    }
    for (const auto& [folder, list] : c.lists) {
      fs::create_directories(dir / folder);
      // A folder may be named more than once in lists, and copy_file without options throws when
      // its target exists.
      if (!fs::exists(dir / folder / "ca1.der"))
        fs::copy_file(PkiFile(qem::testing::kIntermediateCertDer), dir / folder / "ca1.der");
      // The same list content goes into each folder, so only the time in the file name can decide
      // which list is newer.
      fs::copy_file(PkiFile(qem::testing::kCrlEmpty), dir / folder / list);
    }
    const std::string crl = dir.string() + "/";
    std::vector<std::string> files;
    EXPECT_EQ(CqemFindCrlFilesIn(crl.c_str(), ca1, files), QEM_S_OK);
    std::vector<std::string> expected;
    for (const char* file : c.expected) expected.push_back(crl + file);
    // Compares the whole vector, so a missing list, an extra one and a wrong order all fail.
    EXPECT_EQ(files, expected);
    CqemString path;
    EXPECT_EQ(CqemFindCrlFileIn(crl.c_str(), ca1, path), QEM_S_OK);
    EXPECT_EQ(std::string(path.IsEmpty() ? "" : path.GetText()), expected.front());
    // With several folders holding the certificate, the answer is the one with the newest list.
    // For "b-newer/20240602000000Z.crl" that is ".../b-newer", not the folder listed first.
    EXPECT_EQ(CqemFindCaFolderIn(crl.c_str(), ca1, path), QEM_S_OK);
    EXPECT_EQ(std::string(path.IsEmpty() ? "" : path.GetText()),
              fs::path(expected.front()).parent_path().string());
  }
}

// The certificate files are decoded once while they stay as they were; a file replaced by
// another certificate moves the answer at the next look-up.
TEST(CaFolder, KeepsDecodedFilesUntilTheyChange) {
  const fs::path dir = FolderTestDir("crls-kept");
  fs::create_directories(dir / "ca1");
  fs::create_directories(dir / "root");
  fs::copy_file(PkiFile(qem::testing::kIntermediateCert), dir / "ca1" / "CA1.CRT");
  fs::copy_file(PkiFile(qem::testing::kRootRsaCertDer), dir / "root" / "root.der");
  const std::string crl = dir.string();
  const CqemString ca1 = DerOf(qem::testing::kIntermediateCertDer);
  const CqemString signer = DerOf(qem::testing::kSignerCertDer);

  CqemString path;
  // The signer's certificate matches neither file, so this look-up cannot stop early and has to
  // decode both. That makes the count taken next a full baseline.
  ASSERT_EQ(CqemFindCaFolderIn(crl.c_str(), signer, path), QEM_E_NOT_IN_FOLDER);  // reads both files
  // The later check compares against this value rather than a fixed number, since earlier tests in
  // the same process may have raised the shared counter.
  const std::size_t decoded = CqemCertFileImages::Shared().Decodes();
  EXPECT_EQ(CqemFindCaFolderIn(crl.c_str(), signer, path), QEM_E_NOT_IN_FOLDER);
  EXPECT_EQ(CqemFindCaFolderIn(crl.c_str(), ca1, path), QEM_S_OK);
  EXPECT_EQ(std::string(path.GetText()), crl + "/ca1");
  EXPECT_EQ(CqemCertFileImages::Shared().Decodes(), decoded) << "unchanged files are not decoded again";

  // The same name, now the signer's certificate (written anew: another size and times).
  fs::remove(dir / "root" / "root.der");
  // The old file has to be removed first, because copy_file throws on an existing target.
  fs::copy_file(PkiFile(qem::testing::kSignerCertDer), dir / "root" / "root.der");
  EXPECT_EQ(CqemFindCaFolderIn(crl.c_str(), signer, path), QEM_S_OK);
  EXPECT_EQ(std::string(path.GetText()), crl + "/root");
  // Nothing takes this file's place, so an image kept from the earlier look-ups must not answer
  // for it.
  fs::remove(dir / "ca1" / "CA1.CRT");
  EXPECT_EQ(CqemFindCaFolderIn(crl.c_str(), ca1, path), QEM_E_NOT_IN_FOLDER) << "a removed file counts";
}

// Answers are kept between look-ups only while nothing in the folder changed: a newer list
// written by a download, the list removed again, and the CA folder renamed all count at once.
TEST(CaFolder, ALaterListOrFolderCountsAtTheNextLookUp) {
  const fs::path dir = FolderTestDir("crls-later");
  fs::create_directories(dir / "ca1");
  fs::copy_file(PkiFile(qem::testing::kIntermediateCert), dir / "ca1" / "CA1.CRT");
  fs::copy_file(PkiFile(qem::testing::kCrlEmpty), dir / "ca1" / "20240101000000Z.crl");
  const std::string crl = dir.string();
  const CqemString ca1 = DerOf(qem::testing::kIntermediateCertDer);
  // Joins result code and path into one text, so a single comparison checks both. The path starts
  // empty at each call, and a failed look-up gives the code, a space and nothing more.
  const auto found = [&] {
    CqemString path;
    const DWORD rc = CqemFindCrlFileIn(crl.c_str(), ca1, path);
    return std::to_string(rc) + " " + (path.IsEmpty() ? "" : path.GetText());
  };
  const std::string ok = std::to_string(QEM_S_OK) + " ";
  EXPECT_EQ(found(), ok + crl + "/ca1/20240101000000Z.crl");
  // Nothing changed since the line above, so this answer may come from what was kept; it has to be
  // the same.
  EXPECT_EQ(found(), ok + crl + "/ca1/20240101000000Z.crl");
  fs::copy_file(PkiFile(qem::testing::kCrlRevoked), dir / "ca1" / "20240602000000Z.crl");
  EXPECT_EQ(found(), ok + crl + "/ca1/20240602000000Z.crl");
  // The answer has to fall back to the older list, so a kept path may not outlive its file.
  fs::remove(dir / "ca1" / "20240602000000Z.crl");
  EXPECT_EQ(found(), ok + crl + "/ca1/20240101000000Z.crl");
  // The list file itself stays untouched and only its folder changes, so the path must be built
  // from the new folder name.
  fs::rename(dir / "ca1", dir / "ca1-new");
  EXPECT_EQ(found(), ok + crl + "/ca1-new/20240101000000Z.crl");
  CqemString path;
  // The list is still in ca1-new, but without the certificate nothing ties that folder to the CA,
  // and both look-ups must fail.
  fs::remove(dir / "ca1-new" / "CA1.CRT");
  EXPECT_EQ(CqemFindCaFolderIn(crl.c_str(), ca1, path), QEM_E_NOT_IN_FOLDER);
  EXPECT_EQ(found(), std::to_string(QEM_E_NOT_IN_FOLDER) + " ");
}
