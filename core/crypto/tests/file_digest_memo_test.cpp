// File digests through CqemCryptoProvider while a CqemFileDigestMemo lives: a document is read
// once for the digests a job asks for again, and read anew whenever it may have changed.
#include "core/crypto/file_digest_memo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/base/byte_string.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/suite_ids.h"
#include "platform/suite/cryptoservice/tests/openssl_keys.h"

namespace {

constexpr std::size_t kMemoFileSize = 1 << 20;

// Bytes this process has read so far (rchar of /proc/self/io).
long long MemoBytesRead() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("rchar:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// The file's last write time moved by seconds from now.
void MemoSetWriteTime(const std::string& path, long seconds) {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  const struct timeval times[2] = {now, {now.tv_sec + seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

struct MemoDigest {
  std::string hex;
  long long read = 0;  // bytes read while it was taken
};

MemoDigest MemoTake(DWORD digestId, const std::string& path, LONG start = -1, LONG length = -1) {
  MemoDigest result;
  CqemString out;
  const long long before = MemoBytesRead();
  EXPECT_EQ(CqemCryptoProvider::Instance().DigestFile(digestId, path.c_str(), start, length, out), QEM_S_OK);
  result.read = MemoBytesRead() - before;
  result.hex = qemtest::Hex(qemtest::Bytes(out.GetData(), out.GetData() + out.GetLength()));
  return result;
}

std::string MemoOpensslSha256(const std::string& path) {
  const std::string line = qemtest::Shell("openssl dgst -sha256 -r " + path);
  return line.substr(0, line.find(' '));
}

class FileDigestMemoTest : public testing::Test {
 protected:
  void SetUp() override {
    path = qemtest::TempDir() + "memo.bin";
    qemtest::WriteFile("memo.bin", qemtest::Sample(kMemoFileSize));
    MemoSetWriteTime(path, -60);  // settled long before the job
  }
  void TearDown() override { std::remove(path.c_str()); }

  // Bytes of a whole read, less the few of the counter's own reads.
  static bool ReadWhole(const MemoDigest& d) { return d.read >= static_cast<long long>(kMemoFileSize); }
  static bool ReadNothing(const MemoDigest& d) { return d.read < 4096; }

  std::string path;
};

TEST_F(FileDigestMemoTest, TheSecondDigestOfAnUnchangedFileIsNotRead) {
  const std::string expected = MemoOpensslSha256(path);
  {
    CqemFileDigestMemo memo;
    const MemoDigest first = MemoTake(kQemIdSha256, path);
    const MemoDigest second = MemoTake(kQemIdSha256, path);
    EXPECT_EQ(first.hex, expected);
    EXPECT_EQ(second.hex, expected);
    EXPECT_TRUE(ReadWhole(first));
    EXPECT_TRUE(ReadNothing(second)) << second.read;
    // By prefix too: the same digest, still from the memo.
    CqemString out;
    const long long before = MemoBytesRead();
    CqemString prefix;
    const qemtest::Bytes sha256 = qemtest::FromHex("3031300d060960864801650304020105000420");
    ASSERT_EQ(prefix.SetBytes(sha256.data(), static_cast<DWORD>(sha256.size())), 1u);
    ASSERT_EQ(CqemCryptoProvider::Instance().DigestFile(path.c_str(), -1, -1, prefix, out), QEM_S_OK);
    EXPECT_LT(MemoBytesRead() - before, 4096);
    EXPECT_EQ(qemtest::Hex(qemtest::Bytes(out.GetData(), out.GetData() + out.GetLength())), expected);
  }
  EXPECT_TRUE(ReadWhole(MemoTake(kQemIdSha256, path))) << "the memo ended with its scope";
}

// Another algorithm or range, another thread, or no memo: each is read.
TEST_F(FileDigestMemoTest, OnlyTheSameAlgorithmAndRangeOnTheSameThreadAnswer) {
  CqemFileDigestMemo memo;
  ASSERT_TRUE(ReadWhole(MemoTake(kQemIdSha256, path)));
  EXPECT_TRUE(ReadWhole(MemoTake(kQemIdSha512, path)));
  EXPECT_TRUE(ReadNothing(MemoTake(kQemIdSha512, path)));
  EXPECT_TRUE(ReadNothing(MemoTake(kQemIdSha256, path, 0, static_cast<LONG>(kMemoFileSize))))
      << "the whole file named by its length is the same range";
  const MemoDigest part = MemoTake(kQemIdSha256, path, 0, static_cast<LONG>(kMemoFileSize / 2));
  EXPECT_GE(part.read, static_cast<long long>(kMemoFileSize / 2));
  EXPECT_NE(part.hex, MemoTake(kQemIdSha256, path).hex);
  MemoDigest elsewhere;
  std::thread([&] { elsewhere = MemoTake(kQemIdSha256, path); }).join();
  EXPECT_TRUE(ReadWhole(elsewhere));
  {
    CqemFileDigestMemo inner;
    EXPECT_TRUE(ReadWhole(MemoTake(kQemIdSha256, path))) << "an inner memo starts empty";
  }
  EXPECT_TRUE(ReadNothing(MemoTake(kQemIdSha256, path))) << "the outer one answers again";
}

// Digests named beforehand come from the read of another one, for the whole file and a range.
TEST_F(FileDigestMemoTest, ExpectedDigestsRideAlongOnTheFirstRead) {
  CqemFileDigestMemo memo;
  memo.Expect(kQemIdSha512);
  memo.Expect(kQemIdSha1);
  memo.Expect(kQemIdSha512);
  EXPECT_EQ(memo.Expected().size(), 2u);
  ASSERT_TRUE(ReadWhole(MemoTake(kQemIdSha256, path)));
  const MemoDigest sha512 = MemoTake(kQemIdSha512, path);
  const MemoDigest sha1 = MemoTake(kQemIdSha1, path);
  EXPECT_TRUE(ReadNothing(sha512)) << sha512.read;
  EXPECT_TRUE(ReadNothing(sha1)) << sha1.read;
  const std::string line512 = qemtest::Shell("openssl dgst -sha512 -r " + path);
  const std::string line1 = qemtest::Shell("openssl dgst -sha1 -r " + path);
  EXPECT_EQ(sha512.hex, line512.substr(0, line512.find(' ')));
  EXPECT_EQ(sha1.hex, line1.substr(0, line1.find(' ')));

  const LONG half = static_cast<LONG>(kMemoFileSize / 2);
  const MemoDigest first = MemoTake(kQemIdSha1, path, half, 1000);
  const MemoDigest second = MemoTake(kQemIdSha512, path, half, 1000);
  EXPECT_TRUE(ReadNothing(second));
  const qemtest::Bytes whole = qemtest::ReadFile("memo.bin");
  qemtest::WriteFile("memo.part", qemtest::Bytes(whole.begin() + half, whole.begin() + half + 1000));
  const std::string part = qemtest::Shell("openssl dgst -sha512 -r memo.part");
  EXPECT_EQ(second.hex, part.substr(0, part.find(' ')));
  EXPECT_NE(first.hex, sha1.hex);
}

// A document that may have changed since its digest was kept is read again and gives the
// digest of what it holds now.
TEST_F(FileDigestMemoTest, AChangedFileIsReadAgain) {
  struct Change {
    const char* what;
    std::function<void(const std::string&)> apply;
  };
  const Change changes[] = {
      {"rewritten in place with as many bytes",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(1000);
         f.put('\x5a');
       }},
      {"replaced by another file with the same size and write time",
       [](const std::string& p) {
         qemtest::Bytes other = qemtest::Sample(kMemoFileSize);
         other[7] ^= 1;
         qemtest::WriteFile("memo.new", other);
         struct stat old {};
         ASSERT_EQ(stat(p.c_str(), &old), 0);
         const struct timeval times[2] = {{old.st_atim.tv_sec, 0}, {old.st_mtim.tv_sec, old.st_mtim.tv_nsec / 1000}};
         ASSERT_EQ(utimes((qemtest::TempDir() + "memo.new").c_str(), times), 0);
         ASSERT_EQ(std::rename((qemtest::TempDir() + "memo.new").c_str(), p.c_str()), 0);
       }},
      {"grown", [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "more"; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    qemtest::WriteFile("memo.bin", qemtest::Sample(kMemoFileSize));
    MemoSetWriteTime(path, -60);
    CqemFileDigestMemo memo;
    const MemoDigest before = MemoTake(kQemIdSha256, path);
    ASSERT_TRUE(ReadNothing(MemoTake(kQemIdSha256, path)));
    change.apply(path);
    const MemoDigest after = MemoTake(kQemIdSha256, path);
    EXPECT_TRUE(ReadWhole(after));
    EXPECT_NE(after.hex, before.hex);
    EXPECT_EQ(after.hex, MemoOpensslSha256(path));
  }
}

// A file whose last write is not before the read began on the file system's clock could be
// written again within the same clock step without a new time: its digest is not kept.
TEST_F(FileDigestMemoTest, AFileWrittenDuringTheClockStepOfTheReadIsNotKept) {
  MemoSetWriteTime(path, 3600);
  CqemFileDigestMemo memo;
  ASSERT_TRUE(ReadWhole(MemoTake(kQemIdSha256, path)));
  EXPECT_TRUE(ReadWhole(MemoTake(kQemIdSha256, path)));
}

}  // namespace
