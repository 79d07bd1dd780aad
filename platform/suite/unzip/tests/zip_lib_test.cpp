// qemZipLib: raw inflation into a fixed room, and whole-archive extraction that writes nothing
// unless every entry is safe, within its cap and intact.
#include "platform/suite/unzip/zip_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/library.h"
#include "testing/zip_archives.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::ZipItem;

class ZipLib : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = LoadLibraryA("qemZipLib.dll");
    ASSERT_TRUE(m_library) << "qemZipLib.so is staged beside the platform library";
    m_unzip = reinterpret_cast<QemZipLibUnzipFn>(GetProcAddress(m_library, "QemZipLibUnzip"));
    m_extract = reinterpret_cast<QemZipLibExtractFn>(GetProcAddress(m_library, "QemZipLibExtract"));
    ASSERT_TRUE(m_unzip && m_extract);
    m_folder = std::make_unique<qem::testing::TempFolder>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    m_dir = m_folder->path();
    fs::create_directories(m_dir / "out");
  }
  void TearDown() override { FreeLibrary(m_library); }

  // The files below the extraction folder, as "name=content" (folders as "name/").
  std::vector<std::string> Extracted() const {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(m_dir / "out")) {
      const std::string name = fs::relative(item.path(), m_dir / "out").string();
      found.push_back(item.is_directory() ? name + "/"
                                          : name + "=" + qem::testing::ReadWholeFile(item.path()));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  HMODULE m_library = nullptr;
  QemZipLibUnzipFn m_unzip = nullptr;
  QemZipLibExtractFn m_extract = nullptr;
  std::unique_ptr<qem::testing::TempFolder> m_folder;  // removed with the fixture
  fs::path m_dir;
};

const std::string kText = "The quick brown fox jumps over the lazy dog. ";

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(ZipLib, UnzipFillsExactlyTheRoomOrRefuses) {
  const std::string plain = Repeated(kText, 100);
  const std::string packed = qem::testing::RawDeflate(m_dir / "plain", plain);
  auto unzip = [&](const std::string& input, DWORD room, DWORD& length) {
    std::vector<BYTE> out(room + 1, 0xEE);
    length = room;
    const int rc = m_unzip(out.data(), &length, reinterpret_cast<const BYTE*>(input.data()),
                           static_cast<DWORD>(input.size()));
    if (rc == QEM_ZIP_OK) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + length), plain.substr(0, length));
    }
    EXPECT_EQ(out[room], 0xEE) << "nothing written past the room";
    return rc;
  };
  struct Case {
    const char* name;
    std::string input;
    DWORD room;
    int expected;
    DWORD length;
  };
  const DWORD size = static_cast<DWORD>(plain.size());
  const Case kCases[] = {
      {"exact room", packed, size, QEM_ZIP_OK, size},
      {"more room", packed, size + 100, QEM_ZIP_OK, size},
      {"one byte short", packed, size - 1, QEM_ZIP_TOO_LARGE, 0},
      {"stream cut in half", packed.substr(0, packed.size() / 2), size, QEM_ZIP_BAD_DATA, 0},
      {"not deflate", std::string("\xff\xff\xff\xff", 4), size, QEM_ZIP_BAD_DATA, 0},
      {"no input", std::string(), size, QEM_ZIP_BAD_DATA, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DWORD length = 0;
    EXPECT_EQ(unzip(c.input, c.room, length), c.expected);
    if (c.expected == QEM_ZIP_OK) {
      EXPECT_EQ(length, c.length);
    }
  }
  DWORD length = 1;
  EXPECT_EQ(m_unzip(nullptr, &length, nullptr, 0), QEM_ZIP_BAD_ARGUMENT);
  EXPECT_EQ(m_unzip(nullptr, nullptr, nullptr, 0), QEM_ZIP_BAD_ARGUMENT);
}

TEST_F(ZipLib, ExtractsStoredDeflatedAndFolders) {
  const fs::path zip = m_dir / "good.zip";
  qem::testing::MakeZip(zip, {{"stored.txt", "plain", false},
                              {"docs/", "", false},
                              {"docs\\deep\\packed.txt", Repeated(kText, 50), true},
                              {"./empty.txt", "", true}});
  std::ofstream(m_dir / "out" / "stored.txt") << "replaced";
  ASSERT_EQ(m_extract(zip.c_str(), (m_dir / "out").c_str(), 0), QEM_ZIP_OK);
  EXPECT_EQ(Extracted(), (std::vector<std::string>{"docs/", "docs/deep/",
                                                   "docs/deep/packed.txt=" + Repeated(kText, 50),
                                                   "empty.txt=", "stored.txt=plain"}));
}

// Each case changes one thing in a good two-entry archive; extraction must refuse it and leave
// the folder as it was (one older file in it), with no temporary file behind.
TEST_F(ZipLib, RefusesBadArchivesAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<ZipItem> items;
    std::function<void(std::string&)> patch;  // on the archive's bytes
    DWORD cap;
    int expected;
  };
  const std::string big(2 * 1024 * 1024, 'z');
  const std::vector<ZipItem> good = {{"a.txt", "first", true},
                                     {"b.txt", Repeated(kText, 20), true}};
  using qem::testing::CentralHeaderOffset;
  using qem::testing::Put32;
  const Case kCases[] = {
      {"crc of the second entry wrong", good,
       [](std::string& b) {
         Put32(b, CentralHeaderOffset(b, 1) + qem::testing::kCentralCrc, 0x12345678);
       },
       0, QEM_ZIP_CRC_MISMATCH},
      {"stored data changed",
       {{"a.txt", "first", false}},
       [](std::string& b) { b[qem::testing::LocalHeaderOffset(b, 0) + 30 + 5] = 'F'; },
       0,
       QEM_ZIP_CRC_MISMATCH},
      {"truncated archive", good, [](std::string& b) { b.resize(b.size() / 2); }, 0,
       QEM_ZIP_NOT_AN_ARCHIVE},
      {"end record cut", good, [](std::string& b) { b.resize(b.size() - 4); }, 0,
       QEM_ZIP_NOT_AN_ARCHIVE},
      {"not a zip at all",
       {},
       [](std::string& b) { b = "just text, no archive"; },
       0,
       QEM_ZIP_NOT_AN_ARCHIVE},
      {"dot-dot entry",
       {{"a.txt", "first"}, {"../evil.txt", "owned"}},
       nullptr,
       0,
       QEM_ZIP_UNSAFE_NAME},
      {"dot-dot inside", {{"sub/../../evil.txt", "owned"}}, nullptr, 0, QEM_ZIP_UNSAFE_NAME},
      {"backslash dot-dot", {{"sub\\..\\..\\evil.txt", "owned"}}, nullptr, 0, QEM_ZIP_UNSAFE_NAME},
      {"absolute path", {{"/tmp/evil.txt", "owned"}}, nullptr, 0, QEM_ZIP_UNSAFE_NAME},
      {"drive letter", {{"C:/evil.txt", "owned"}}, nullptr, 0, QEM_ZIP_UNSAFE_NAME},
      {"entry above the cap",
       {{"a.txt", "first"}, {"big.bin", big}},
       nullptr,
       1024 * 1024,
       QEM_ZIP_TOO_LARGE},
      {"claims more than deflate can give", good,
       [](std::string& b) {
         Put32(b, CentralHeaderOffset(b, 1) + qem::testing::kCentralUncompressedSize,
               500u * 1024 * 1024);
       },
       0, QEM_ZIP_TOO_LARGE},
      {"claims less than it holds", good,
       [](std::string& b) {
         Put32(b, CentralHeaderOffset(b, 1) + qem::testing::kCentralUncompressedSize, 10);
       },
       0, QEM_ZIP_BAD_DATA},
      {"compressed size past the directory", good,
       [](std::string& b) {
         Put32(b, CentralHeaderOffset(b, 1) + qem::testing::kCentralCompressedSize, 0x100000);
       },
       0, QEM_ZIP_NOT_AN_ARCHIVE},
      {"encrypted flag", good, [](std::string& b) { b[CentralHeaderOffset(b, 1) + 8] |= 1; }, 0,
       QEM_ZIP_UNSUPPORTED},
      {"unknown method", good, [](std::string& b) { b[CentralHeaderOffset(b, 1) + 10] = 12; }, 0,
       QEM_ZIP_UNSUPPORTED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_dir / "out");
    fs::create_directories(m_dir / "out");
    std::ofstream(m_dir / "out" / "a.txt") << "older";
    const fs::path zip = m_dir / "case.zip";
    qem::testing::MakeZip(zip, c.items);
    if (c.patch) {
      std::string bytes = qem::testing::ReadWholeFile(zip);
      c.patch(bytes);
      qem::testing::WriteWholeFile(zip, bytes);
    }
    EXPECT_EQ(m_extract(zip.c_str(), (m_dir / "out").c_str(), c.cap), c.expected);
    EXPECT_EQ(Extracted(), std::vector<std::string>{"a.txt=older"});
    EXPECT_FALSE(fs::exists(m_dir / "evil.txt"));
  }
}

TEST_F(ZipLib, RefusesToWriteThroughALinkInTheTarget) {
  fs::create_directories(m_dir / "elsewhere");
  fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "out" / "sub");
  const fs::path zip = m_dir / "link.zip";
  qem::testing::MakeZip(zip, {{"sub/planted.txt", "owned"}});
  EXPECT_EQ(m_extract(zip.c_str(), (m_dir / "out").c_str(), 0), QEM_ZIP_UNSAFE_NAME);
  EXPECT_TRUE(fs::is_empty(m_dir / "elsewhere"));
}

TEST_F(ZipLib, RefusesMissingArchiveAndFolder) {
  const fs::path zip = m_dir / "good.zip";
  qem::testing::MakeZip(zip, {{"a.txt", "first"}});
  EXPECT_EQ(m_extract(nullptr, (m_dir / "out").c_str(), 0), QEM_ZIP_BAD_ARGUMENT);
  EXPECT_EQ(m_extract(zip.c_str(), "", 0), QEM_ZIP_BAD_ARGUMENT);
  EXPECT_EQ(m_extract((m_dir / "missing.zip").c_str(), (m_dir / "out").c_str(), 0),
            QEM_ZIP_CANNOT_READ);
  EXPECT_EQ(m_extract(zip.c_str(), (m_dir / "no-such-folder").c_str(), 0), QEM_ZIP_CANNOT_WRITE);
}

}  // namespace
