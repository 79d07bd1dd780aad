// Folder searches match names as Windows does and end with the codes callers loop on.
#include "platform/os/find_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Several rules come with a near miss, so a matcher that is too loose fails here as surely as one
// that is too strict: "a.pdf.*" has to take "a.pdf" but refuse "a.pdfx".
TEST(WildcardMatch, WindowsRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case kCases[] = {
      {"*", "anything.at.all", true},
      {"*.*", "README", true},  // "*.*" takes names without a dot too
      {"*.*", "a.b.c", true},
      {"*.crl", "ca.CRL", true},  // case does not matter
      {"*.crl", "ca.crl.bak", false},
      {"*.crl", "crl", false},
      {"*.tar.gz", "x.y.tar.gz", true},
      {"qemTrust*.stl", "QEMTRUSTLIST.STL", true},
      {"qemTrust*.stl", "qemtrust.stl", true},
      {"qemTrust*.stl", "qemTrustList.stl.old", false},
      {"a.pdf.*", "a.pdf", true},  // ".*" also matches no extension
      {"a.pdf.*", "a.pdf.p7s", true},
      {"a.pdf.*", "a.pdfx", false},
      {"*.", "README", true},  // "*." takes names without a dot
      {"*.", "read.me", false},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"???.txt", "ab.txt", true},  // '?' need not consume the place before a dot
      {"a?", "a", true},            // nor the end of the name
      {"a?c", "a.c", false},
      {"a?c", "abc", true},
      {"qem0*.dll", "qem0pcsc.dll", true},
      {"qem0*.dll", "qem1pcsc.dll", false},
      {"exact.txt", "EXACT.TXT", true},
      {"exact.txt", "exact.txt2", false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       false},  // no runaway backtracking
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.matches);
  }
}

class FindFileTest : public platform::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The content of a file is its own name, so its size is the length of the name;
    // EntriesCarryAttributesAndSizes relies on that. The mixed case lets the searches below show
    // that neither matching nor order depends on it.
    for (const char* name : {"a.pdf", "a.pdf.p7s", "A.PDF.sig", "b.txt", "README",
                             "qemTrustList.stl", "qemtrust.STL", ".hidden"})
      Write(Path(name), name);
    // Left empty, so that a search inside it gives just the two dot entries.
    fs::create_directory(Path("sub"));
  }

  // Every name the search gives, in order; the error that ended it.
  std::vector<std::string> List(const std::string& pattern, DWORD& error) {
    // Stays empty when the first call fails; error then holds the code of FindFirstFileA,
    // otherwise that of the FindNextFileA call that ended the loop.
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    // Cleared so that a code left by an earlier call cannot pass for the result of this search.
    SetLastError(0);
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return names;
    }
    // The first entry is already in data when FindFirstFileA returns, so it is stored before
    // FindNextFileA overwrites it.
    do names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    // Taken before FindClose, which could replace the code.
    error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

TEST_F(FindFileTest, ListsByPattern) {
  using Names = std::vector<std::string>;
  // The order ignores case: "README" comes after the "qem" names, where plain byte order would put
  // it before "a.pdf". "qemtrust.STL" precedes "qemTrustList.stl" because they first differ at the
  // ninth character, '.' against 'L'.
  const Names all = {
      ".",     "..",           ".hidden",          "a.pdf",  "a.pdf.p7s", "A.PDF.sig",
      "b.txt", "qemtrust.STL", "qemTrustList.stl", "README", "sub"};
  struct Case {
    std::string pattern;
    Names names;
    DWORD error;  // after the last entry, or of FindFirstFileA when nothing is found
  };
  // The codes tell three failures apart: a folder that exists but holds no match gives
  // ERROR_FILE_NOT_FOUND, a folder that does not exist gives ERROR_PATH_NOT_FOUND, and a wildcard
  // in the folder part gives ERROR_INVALID_NAME.
  const Case kCases[] = {
      {Path("*"), all, ERROR_NO_MORE_FILES},
      {Path("*.*"), all, ERROR_NO_MORE_FILES},
      {Path("*.pdf"), {"a.pdf"}, ERROR_NO_MORE_FILES},
      {m_folder + "\\a.pdf.*", {"a.pdf", "a.pdf.p7s", "A.PDF.sig"}, ERROR_NO_MORE_FILES},
      {Path("qemTrust*.stl"), {"qemtrust.STL", "qemTrustList.stl"}, ERROR_NO_MORE_FILES},
      {Path("?.txt"), {"b.txt"}, ERROR_NO_MORE_FILES},
      {Path("*."), {".", "..", "README", "sub"}, ERROR_NO_MORE_FILES},
      {Path("README"), {"README"}, ERROR_NO_MORE_FILES},
      {Path("sub\\*"), {".", ".."}, ERROR_NO_MORE_FILES},
      {Path("*.xyz"), {}, ERROR_FILE_NOT_FOUND},
      {Path("missing.txt"), {}, ERROR_FILE_NOT_FOUND},
      {Path("nope\\*"), {}, ERROR_PATH_NOT_FOUND},
      {Path("nope\\file.txt"), {}, ERROR_PATH_NOT_FOUND},
      {Path("s*\\*"), {}, ERROR_INVALID_NAME},
      {Path("sub/"), {}, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    DWORD error = 0;
    // List fills error while it runs, so the code is compared in a separate statement afterwards.
    EXPECT_EQ(List(c.pattern, error), c.names);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(FindFileTest, EntriesCarryAttributesAndSizes) {
  WIN32_FIND_DATAA data{};
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD size;
  };
  // Attributes are compared whole, so an extra bit fails the row too. The sizes follow from SetUp:
  // "b.txt" holds 5 bytes and ".hidden" 7.
  const Case kCases[] = {
      {"b.txt", FILE_ATTRIBUTE_NORMAL, 5},
      {".hidden", FILE_ATTRIBUTE_HIDDEN, 7},
      {"sub", FILE_ATTRIBUTE_DIRECTORY, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HANDLE h = FindFirstFileA(Path(c.name).c_str(), &data);
    // Stops the test here, since after a failed search data could still hold the entry of the
    // previous row.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, c.name);
    EXPECT_EQ(data.dwFileAttributes, c.attributes);
    EXPECT_EQ(data.nFileSizeLow, c.size);
    // The high half of a FILETIME, which counts 100 ns steps from 1601, is zero just for the first
    // seven minutes or so of that year; a non-zero value shows that a real time was filled in.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_TRUE(FindClose(h));
  }
  HANDLE h = FindFirstFileA(Path("*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, ".");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) << "\".\" is a folder, not hidden";
  EXPECT_TRUE(FindClose(h));
}

TEST_F(FindFileTest, OnlySearchHandlesClose) {
  WIN32_FIND_DATAA data{};
  // A live handle of another kind: the search calls have to check what a handle refers to, not
  // merely that it is open.
  HANDLE file = CreateFileA(Path("b.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(FindClose(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindNextFileA(file, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Succeeds only if the refused FindClose above left the file open.
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

}  // namespace
