// Version records: read from built binaries without loading them; broken ELF files fail cleanly.
#include "platform/os/version_record.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// Checks that version records stored in ELF files can be read through platform::ReadVersionRecord
// and through the Win32-style calls, and that both routes agree on content and on errors. Some
// tests use binaries that lie beside the test program or are loaded by it; the others write
// synthetic or shortened files into temporary directories. BuildElf makes a small well-formed
// image and applies the overrides in an ElfLayout, so a malformed case differs from the good one
// in a single field. SizeError turns the size call into one code that can be compared with the
// expected error.
fs::path TestProgramDir() { return fs::canonical("/proc/self/exe").parent_path(); }
fs::path FixturePath() { return TestProgramDir() / "qemosfixture.so"; }

// Creating a directory that already exists is no error, so the parameterized tests can ask for the
// same name once per ELF class.
fs::path TempDir(const char* name) {
  const fs::path dir = qem::testing::TestTempDir() / name;
  fs::create_directories(dir);
  return dir;
}

using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;

// The answer of GetFileVersionInfoSizeA as a code: 0 for a record, else the last error.
DWORD SizeError(const fs::path& path) {
  // Cleared first so that a code left by an earlier call cannot pass for the answer of this one.
  SetLastError(0);
  return GetFileVersionInfoSizeA(path.c_str(), nullptr) > 0 ? 0 : GetLastError();
}

TEST(VersionRecord, BuiltBinariesCarryTheirRecords) {
  // The staged platform library, as the dynamic linker loaded it for this program.
  const std::string platformLibrary = platform::ModulePath(GetModuleHandleA("qem_platform_os.so"));
  ASSERT_FALSE(platformLibrary.empty());
  struct Case {
    fs::path path;
    std::string description;
    std::string internalName;
  };
  const Case kCases[] = {
      {FixturePath(), "Loader test plug-in", "qemosfixture"},
      {fs::canonical("/proc/self/exe"), "Platform OS tests", "platform_os_tests"},
      {platformLibrary, "Platform layer: OS services", "qem_platform_os"},
  };
  const std::regex dotted(R"(\d+\.\d+\.\d+\.\d+)");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path.string());
    const auto record = platform::ReadVersionRecord(c.path.string());
    // Must be an ASSERT, because the next line dereferences the record.
    ASSERT_TRUE(record);
    const auto& v = record->values;
    EXPECT_EQ(v.at("FileDescription"), c.description);
    EXPECT_EQ(v.at("InternalName"), c.internalName);
    EXPECT_TRUE(std::regex_match(v.at("FileVersion"), dotted)) << v.at("FileVersion");
    EXPECT_EQ(v.at("ProductVersion"), v.at("FileVersion"));
    EXPECT_FALSE(v.at("CompanyName").empty());
    EXPECT_FALSE(v.at("ProductName").empty());
  }
}

// Compares the Win32-style answers with ReadVersionRecord on the same file, so the test holds no
// version number that would need changing with each release.
TEST(VersionRecord, VersionCallsAnswerFromTheRecord) {
  const std::string path = FixturePath().string();
  const auto record = platform::ReadVersionRecord(path);
  ASSERT_TRUE(record);
  // Starts at a nonzero value so that the later check for 0 proves the call wrote it.
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  // Strictly greater, because the block has to hold strings besides the fixed structure.
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  SetLastError(0);
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()))
      << "a cut block is refused";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  unsigned v[4] = {};
  ASSERT_EQ(std::sscanf(record->values.at("FileVersion").c_str(), "%u.%u.%u.%u", &v[0], &v[1],
                        &v[2], &v[3]),
            4);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, (v[0] << 16) | v[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, (v[2] << 16) | v[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  // The queries differ in their language and code page digits, and one spells its key in lower
  // case, yet all must find their string. The lengths include the terminator: "qemosfixture" has
  // 12 characters and must report 13.
  const std::pair<const char*, std::string> kStrings[] = {
      {"\\StringFileInfo\\040704B0\\FileDescription", "Loader test plug-in"},
      {"\\StringFileInfo\\040904E4\\CompanyName", record->values.at("CompanyName")},
      {"\\StringFileInfo\\040704b0\\internalname", "qemosfixture"},
      {"\\StringFileInfo\\000004B0\\FileVersion", record->values.at("FileVersion")},
  };
  for (const auto& [query, expected] : kStrings) {
    SCOPED_TRACE(query);
    ASSERT_TRUE(VerQueryValueA(block.data(), query, &value, &length));
    EXPECT_EQ(static_cast<const char*>(value), expected);
    EXPECT_EQ(length, expected.size() + 1) << "counts the terminating zero";
  }

  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  WORD translation[2];
  // Copied rather than cast, since a void pointer gives no promise of WORD alignment. The language
  // comes first and the code page second, matching the digits 040704B0 in the first query.
  std::memcpy(translation, value, sizeof translation);
  EXPECT_EQ(translation[0], 0x0407);
  EXPECT_EQ(translation[1], 0x04B0);

  // Three ways to miss: an unknown key, a path that stops before naming a key, and an unknown
  // top-level branch.
  for (const char* query :
       {"\\StringFileInfo\\040704B0\\NoSuchKey", "\\StringFileInfo\\040704B0", "\\Other"}) {
    SCOPED_TRACE(query);
    // A nonzero start shows that a failed query resets the length itself.
    length = 99;
    EXPECT_FALSE(VerQueryValueA(block.data(), query, &value, &length));
    EXPECT_EQ(length, 0u);
  }
  // Has the size of a real block but none of its content, so the query has to look at the data
  // before it answers.
  std::vector<BYTE> garbage(size, 0x5A);
  EXPECT_FALSE(VerQueryValueA(garbage.data(), "\\", &value, &length));
}

// Each kind of unusable file has its own error code, and the size call and the read call must both
// report it.
TEST(VersionRecord, ForeignFilesHaveNoVersion) {
  const fs::path dir = TempDir("foreign");
  WriteWholeFile(dir / "readme.txt", "no version here\n");
  const std::pair<fs::path, DWORD> kCases[] = {
      {dir / "readme.txt", ERROR_BAD_FORMAT},
      {dir / "absent.so", ERROR_FILE_NOT_FOUND},
      {TestProgramDir() / "qemosfixturebare.so",
       ERROR_RESOURCE_TYPE_NOT_FOUND},  // ELF without a record
      {dir, ERROR_ACCESS_DENIED},
  };
  for (const auto& [path, error] : kCases) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(platform::ReadVersionRecord(path.string()));
    EXPECT_EQ(SizeError(path), error);
    BYTE block[512];
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, sizeof block, block));
    EXPECT_EQ(GetLastError(), error);
  }
}

// A small ELF file of either class: sections null, .text, .qemver, .shstrtab; headers last.
// Each field may be overridden to make it malformed.
struct ElfLayout {
  // Offsets and sizes are 64 bits wide for both classes and BuildElf narrows them to the header
  // field. In a 32-bit file the wrapping offset ~0 - 16 thus becomes 0xFFFFFFEF, still far past
  // the end.
  std::optional<std::uint64_t> shoff;
  std::optional<std::uint16_t> shnum, shentsize, shstrndx;
  std::optional<std::uint64_t> namesOffset, recordOffset, recordSize;
  // recordName is a byte offset into the name table, not an index.
  std::optional<std::uint32_t> recordName, recordType;
  std::optional<unsigned char> elfClass, byteOrder;
  // A magic line followed by key=value lines. BuildElf adds a terminating zero and counts it in
  // the section size.
  std::string record = "QEMVER1\nFileVersion=1.2.3.4\nFileDescription=Synthetic\n";
};

template <class Ehdr, class Shdr>
std::string BuildElf(const ElfLayout& layout, unsigned char elfClass) {
  // The explicit length is needed because the literal starts with a zero byte and would otherwise
  // give an empty string. The names begin at offsets 1, 7 and 15, which are the sh_name values
  // used below.
  const std::string names("\0.text\0.qemver\0.shstrtab\0", 25);
  std::string record = layout.record;
  record.push_back('\0');
  const std::uint64_t namesAt = sizeof(Ehdr);
  const std::uint64_t recordAt = namesAt + names.size();
  // Rounds up to a multiple of 8. With the default record a 32-bit file has 52 + 25 + 55 = 132
  // bytes before the table, which moves to 136; a 64-bit file has 144 and needs no padding.
  const std::uint64_t tableAt = (recordAt + record.size() + 7) / 8 * 8;

  Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = layout.elfClass.value_or(elfClass);
  header.e_ident[EI_DATA] = layout.byteOrder.value_or(ELFDATA2LSB);
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof(Ehdr);
  header.e_shoff = static_cast<decltype(header.e_shoff)>(layout.shoff.value_or(tableAt));
  header.e_shentsize = layout.shentsize.value_or(sizeof(Shdr));
  header.e_shnum = layout.shnum.value_or(4);
  header.e_shstrndx = layout.shstrndx.value_or(3);

  // Entry 0 stays all zero, as ELF reserves it for the null section.
  Shdr sections[4] = {};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_PROGBITS;
  sections[2].sh_name = layout.recordName.value_or(7);
  sections[2].sh_type = layout.recordType.value_or(SHT_PROGBITS);
  sections[2].sh_offset =
      static_cast<decltype(sections[2].sh_offset)>(layout.recordOffset.value_or(recordAt));
  sections[2].sh_size =
      static_cast<decltype(sections[2].sh_size)>(layout.recordSize.value_or(record.size()));
  sections[3].sh_name = 15;
  sections[3].sh_type = SHT_STRTAB;
  sections[3].sh_offset =
      static_cast<decltype(sections[3].sh_offset)>(layout.namesOffset.value_or(namesAt));
  sections[3].sh_size = names.size();

  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes += names;
  bytes += record;
  // Pads up to the offset already stored in e_shoff, so the table lands where the header says it
  // is.
  bytes.resize(tableAt, '\0');
  bytes.append(reinterpret_cast<const char*>(sections), sizeof sections);
  return bytes;
}

std::string BuildElf(bool is64, const ElfLayout& layout) {
  return is64 ? BuildElf<Elf64_Ehdr, Elf64_Shdr>(layout, ELFCLASS64)
              : BuildElf<Elf32_Ehdr, Elf32_Shdr>(layout, ELFCLASS32);
}

class SyntheticElf : public testing::TestWithParam<bool> {};

TEST_P(SyntheticElf, MalformedHeadersFailCleanly) {
  struct Case {
    const char* name;
    ElfLayout layout;
    DWORD error;
  };
  // Starts from the default layout and applies one change, which keeps a case from inheriting
  // another's damage.
  const auto with = [](auto change) {
    ElfLayout layout;
    change(layout);
    return layout;
  };
  // Error 0 means the record must be readable. A broken structure expects ERROR_BAD_FORMAT, while
  // a file whose structure holds but yields no record expects ERROR_RESOURCE_TYPE_NOT_FOUND. Name
  // offset 20 falls inside ".shstrtab", where only 5 of the table's 25 bytes remain, too few to
  // compare with ".qemver" without reading past the table.
  const Case kCases[] = {
      {"well formed", {}, 0},
      {"big endian", with([](ElfLayout& s) { s.byteOrder = ELFDATA2MSB; }), ERROR_BAD_FORMAT},
      {"unknown class", with([](ElfLayout& s) { s.elfClass = 7; }), ERROR_BAD_FORMAT},
      {"no section table", with([](ElfLayout& s) { s.shoff = 0; }), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"section table past the end", with([](ElfLayout& s) { s.shoff = 0xFFFFFF00u; }),
       ERROR_BAD_FORMAT},
      {"section table offset wraps", with([](ElfLayout& s) { s.shoff = ~std::uint64_t{0} - 16; }),
       ERROR_BAD_FORMAT},
      {"more sections than the file holds", with([](ElfLayout& s) { s.shnum = 0xFEFF; }),
       ERROR_BAD_FORMAT},
      {"wrong entry size", with([](ElfLayout& s) { s.shentsize = 10; }), ERROR_BAD_FORMAT},
      {"name table index out of range", with([](ElfLayout& s) { s.shstrndx = 50; }),
       ERROR_BAD_FORMAT},
      {"name table past the end", with([](ElfLayout& s) { s.namesOffset = 0xFFFFFFF0u; }),
       ERROR_BAD_FORMAT},
      {"section name past the name table", with([](ElfLayout& s) { s.recordName = 0xFFFFFFF0u; }),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"name cut by the end of the table", with([](ElfLayout& s) { s.recordName = 20; }),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"record past the end", with([](ElfLayout& s) { s.recordOffset = 0xFFFFFF00u; }),
       ERROR_BAD_FORMAT},
      {"record size wraps", with([](ElfLayout& s) { s.recordSize = ~std::uint64_t{0}; }),
       ERROR_BAD_FORMAT},
      {"record without its magic", with([](ElfLayout& s) { s.record = "FileVersion=1.2.3.4\n"; }),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"record section without data", with([](ElfLayout& s) { s.recordType = SHT_NOBITS; }),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  // One file name per class keeps the two instances of the test from overwriting each other's
  // file.
  const fs::path file = TempDir("synthetic") / (GetParam() ? "elf64.so" : "elf32.so");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(file, BuildElf(GetParam(), c.layout));
    const auto record = platform::ReadVersionRecord(file.string());
    EXPECT_EQ(record.has_value(), c.error == 0);
    EXPECT_EQ(SizeError(file), c.error);
    if (record) {
      EXPECT_EQ(record->values.at("FileVersion"), "1.2.3.4");
      EXPECT_EQ(record->values.at("FileDescription"), "Synthetic");
    }
  }
}

TEST_P(SyntheticElf, EveryTruncationFailsAndGarbageNeverCrashes) {
  const std::string good = BuildElf(GetParam(), {});
  const fs::path file = TempDir("truncated") / (GetParam() ? "elf64.so" : "elf32.so");
  // Runs from the empty file up to one byte short of the whole. The section table comes last in
  // the image, so even the longest prefix has lost part of it.
  for (std::size_t size = 0; size < good.size(); ++size) {
    WriteWholeFile(file, good.substr(0, size));
    ASSERT_FALSE(platform::ReadVersionRecord(file.string())) << "cut at " << size;
  }
  // Random bytes over a valid file: any answer will do, as long as nothing reads out of bounds.
  std::mt19937 random(1234);
  // Starts behind the four magic bytes, so a damaged file still looks like ELF and gets beyond
  // that first check. The upper bound is inclusive, hence the - 1.
  std::uniform_int_distribution<std::size_t> where(SELFMAG, good.size() - 1);
  for (int round = 0; round < 300; ++round) {
    // Each round damages a fresh copy, so changes do not pile up, and the fixed seed repeats the
    // same files on every run.
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[where(random)] = static_cast<char>(random());
    WriteWholeFile(file, bytes);
    (void)platform::ReadVersionRecord(file.string());
  }
}

INSTANTIATE_TEST_SUITE_P(BothClasses, SyntheticElf, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Elf64" : "Elf32"; });

TEST(VersionRecord, TruncatedBinaryFailsCleanly) {
  const std::string whole = ReadWholeFile(FixturePath());
  // Makes sure that every size below is a real cut of the file.
  ASSERT_GT(whole.size(), 1024u);
  const fs::path file = TempDir("cut") / "cut.so";
  // 16 bytes hold just the ELF identification and 64 bytes the full 64-bit header; the last size
  // loses a single byte.
  for (std::size_t size : {std::size_t{16}, std::size_t{64}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(size);
    WriteWholeFile(file, whole.substr(0, size));
    EXPECT_FALSE(platform::ReadVersionRecord(file.string()));
    EXPECT_EQ(SizeError(file), static_cast<DWORD>(ERROR_BAD_FORMAT));
  }
}

}  // namespace
