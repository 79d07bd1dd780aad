// The archive holder's table operations against Python's zipfile, unzip and zipinfo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tender/libs/zip/zip_archive_ref.h"
#include "tender/signer/model/package/tests/package_test_support.h"
#include "testing/files.h"
#include "testing/zip_archives.h"

namespace {

using pelmo::RefPtr;
using pelmo::ZipArchiveRef;
using tenmark::testing::EntryTime;
using tenmark::testing::PythonEntries;
using tenmark::testing::StringSink;

// The archive is reference counted; when the last handle goes, it is committed and closed.
RefPtr<ZipArchiveRef> NewArchiveRef() { return RefPtr<ZipArchiveRef>(PELMO_NEW ZipArchiveRef); }

TEST(ZipArchiveRef, WritesWhatPythonUnzipAndZipinfoRead) {
  qem::testing::TempFolder folder("zipref_write");
  const std::string path = folder.File("out.zip");
  const std::string big(300000, 'q');
  {
    // The inner block ends the handle's life before the file is checked, so the outside tools see
    // the final archive.
    auto zip = NewArchiveRef();
    ASSERT_TRUE(zip->open(path, ZipArchiveRef::kCreate));
    // An archive opened with kCreate reports the read-write mode afterwards.
    EXPECT_EQ(zip->getOpenMode(), ZipArchiveRef::kReadWrite);
    EXPECT_EQ(std::string(zip->getFileName()), path);
    ASSERT_TRUE(zip->addNewFileFromMemory("hello", 5, "a.txt", EntryTime(), -1, nullptr));
    ASSERT_TRUE(zip->addNewFileFromMemory(big.data(), static_cast<unsigned>(big.size()), "dir/big.bin", EntryTime(),
                                          0, nullptr));
    ASSERT_TRUE(zip->setComment("entry note", 0));
    // Index 0 above is the first entry; -1 stands for the archive itself.
    ASSERT_TRUE(zip->setComment("archive note", -1));
    // Indexes follow the order of adding, so a.txt is 0 and dir/big.bin is 1. An unknown name
    // gives -1.
    EXPECT_EQ(zip->findEntry("dir/big.bin"), 1);
    EXPECT_EQ(zip->findEntry("missing"), -1);
    zip->flush();
    tenmark::testing::ExpectUnzipAccepts(path);  // flush alone leaves a complete archive
    ZipEntryInfo info{};
    ASSERT_STREQ(zip->getEntryInfo(1, &info), "dir/big.bin");
    EXPECT_EQ(info.uncompressedSize, big.size());
    EXPECT_EQ(info.compressedSize, big.size()) << "level 0 stores";
    // With two entries, index 2 is one past the end and gives a null name.
    EXPECT_EQ(zip->getEntryInfo(2, nullptr), nullptr);
  }  // the release commits and closes
  tenmark::testing::ExpectUnzipAccepts(path);
  const auto entries = PythonEntries(path);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("a.txt"), "hello");
  EXPECT_EQ(entries.at("dir/big.bin"), big);
  const auto listing = qem::testing::RunCommand({"zipinfo", "-v", path});
  EXPECT_NE(listing.output.find("entry note"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("archive note"), std::string::npos);
  // ZIP keeps times in steps of two seconds; the even 52 comes back unchanged, an odd second would
  // not.
  EXPECT_NE(listing.output.find("2026 Mar 14 09:26:52"), std::string::npos);
}

TEST(ZipArchiveRef, ReadsCopiesAndRemovesEntriesOfAPythonArchive) {
  qem::testing::TempFolder folder("zipref_copy");
  const std::string source = folder.File("source.zip"), target = folder.File("target.zip");
  qem::testing::MakeZip(source, {{"one", "first entry"}, {"two", std::string(5000, 'x'), false}});
  auto in = NewArchiveRef();
  ASSERT_TRUE(in->open(source, ZipArchiveRef::kRead));
  EXPECT_EQ(in->getEntryCount(), 2);
  std::string bytes;
  ASSERT_TRUE(in->extract(&bytes, tenmark::testing::kStringSinkFunctions, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(bytes, "first entry");
  EXPECT_FALSE(in->addNewFileFromMemory("x", 1, "x", EntryTime(), -1, nullptr)) << "opened read only";

  auto out = NewArchiveRef();
  ASSERT_TRUE(out->open(target, ZipArchiveRef::kCreate));
  // Without a new name the entry keeps its own. Copying entry 1 before entry 0 puts "two" at index
  // 0 and "renamed" at index 1 of the target.
  ASSERT_TRUE(out->copyEntry(*in, 1, nullptr, nullptr, nullptr));
  ASSERT_TRUE(out->copyEntry(*in, 0, "renamed", nullptr, nullptr));
  // The source has two entries, so index 7 is refused, and the target gains nothing from it.
  EXPECT_FALSE(out->copyEntry(*in, 7, nullptr, nullptr, nullptr));
  out->close();
  EXPECT_EQ(PythonEntries(target), (std::map<std::string, std::string>{{"two", std::string(5000, 'x')},
                                                                        {"renamed", "first entry"}}));

  ASSERT_TRUE(out->open(target, ZipArchiveRef::kReadWrite));
  // Index 0 is "two", the entry copied first.
  const int first[] = {0};
  out->removeEntries(first, 1, nullptr, nullptr);
  // The name is looked up after the removal, because removing an entry may shift the indexes
  // behind it.
  ASSERT_TRUE(out->renameEntry(out->findEntry("renamed"), "again", nullptr, nullptr));
  out->close();
  tenmark::testing::ExpectUnzipAccepts(target);
  EXPECT_EQ(PythonEntries(target), (std::map<std::string, std::string>{{"again", "first entry"}}));
}

// A stored entry whose data no longer match its CRC: refused, unless the check is switched off,
// and only the flag's low byte switches it.
TEST(ZipArchiveRef, IgnoreCrcTakesTheLowByteOfTheFlag) {
  qem::testing::TempFolder folder("zipref_crc");
  const std::string path = folder.File("bad.zip");
  qem::testing::MakeZip(path, {{"e", "payload bytes", false}});
  std::string raw = qem::testing::ReadWholeFile(path);
  // The fixed part of a local header is 30 bytes and the name "e" takes one more, so this is the
  // first data byte. Flipping bit 0x20 turns "p" into "P", while the recorded CRC still belongs to
  // the old text.
  raw[qem::testing::LocalHeaderOffset(raw, 0) + 30 + 1] ^= 0x20;  // after the header and "e"
  qem::testing::WriteWholeFile(path, raw);

  auto zip = NewArchiveRef();
  ASSERT_TRUE(zip->open(path, ZipArchiveRef::kRead));
  std::string bytes;
  EXPECT_FALSE(zip->extract(&bytes, tenmark::testing::kStringSinkFunctions, 0, nullptr, nullptr, nullptr));
  // 256 is 0x100, whose low byte is 0, so the check stays on.
  zip->setIgnoreCrc(256);
  // The sink appends, and a refused extraction may already have delivered data before the CRC was
  // compared.
  bytes.clear();
  EXPECT_FALSE(zip->extract(&bytes, tenmark::testing::kStringSinkFunctions, 0, nullptr, nullptr, nullptr));
  zip->setIgnoreCrc(1);
  bytes.clear();
  EXPECT_TRUE(zip->extract(&bytes, tenmark::testing::kStringSinkFunctions, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(bytes, "Payload bytes");
}

// An archive that was never opened must answer its queries with neutral values: 0, -1, an empty
// string or null.
TEST(ZipArchiveRef, AClosedArchiveAnswersEmpty) {
  auto zip = NewArchiveRef();
  EXPECT_EQ(zip->getOpenMode(), 0);
  EXPECT_EQ(zip->findEntry("x"), -1);
  EXPECT_EQ(zip->getEntryCount(), 0);
  EXPECT_STREQ(zip->getFileName(), "");
  EXPECT_STREQ(zip->getComment(0), "");
  EXPECT_EQ(zip->getEntryInfo(0, nullptr), nullptr);
  // The folder in this path is not there, so open has to report failure.
  EXPECT_FALSE(zip->open(qem::testing::TempPath("zipref_missing/none.zip"), ZipArchiveRef::kRead));
}

}  // namespace
