// The file-kind sniffer over test-PKI files and small hand-made headers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cms/file_kind.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

using qem::testing::ReadWholeFile;

// Shells out to the base64 tool, which wraps its output at 64 characters a line, and returns the
// text read back. Both paths go into single quotes, so neither may hold one itself. Every call
// overwrites b64.txt, which is why the content is returned and not the path.
std::string Base64(const std::string& path) {
  const fs::path out = qem::testing::TestTempDir() / "b64.txt";
  const std::string command = "base64 -w 64 '" + path + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return ReadWholeFile(out);
}

// Goes through a real file because the sniffer takes an open CqemFile. The cast to LONG turns
// words with the top bit set, such as 0xE100FFFC, negative, so "greater than 0" refuses both error
// words and a plain 0 while leaving the success word open.
DWORD KindOf(const std::string& content) {
  const fs::path path = qem::testing::TestTempDir() / "sniffed.bin";
  qem::testing::WriteWholeFile(path, content);
  CqemFile file;
  EXPECT_EQ(file.Open(path.c_str(), 0), QEM_S_OK);
  DWORD kind = 0;
  EXPECT_GT(static_cast<LONG>(CqemIdentifyFileKind(file, &kind)), 0);
  return kind;
}

TEST(FileKindTest, KindsOfTable) {
  // The octet 0x01 repeated is not sniffed as text, as the row with this string alone shows, so
  // the rows that put a header before it depend on the header.
  const std::string binary(64, '\x01');
  struct Case {
    std::string content;
    DWORD kind;
  } const cases[] = {
      {ReadWholeFile(PkiFile(qem::testing::kRootRsaCert)), kCqemFilePemCertificate},
      {ReadWholeFile(PkiFile(qem::testing::kCrlEmptyPem)), kCqemFilePemCrl},
      {ReadWholeFile(PkiFile(qem::testing::kCmsAttached)), 0x72},
      {Base64(PkiFile(qem::testing::kCmsAttached)), 0x72},
      {ReadWholeFile(PkiFile(qem::testing::kCmsStreamed)), 0x72},
      {ReadWholeFile(PkiFile(qem::testing::kCmsDetached)), 0x40000000},  // refined by the walk
      {Base64(PkiFile(qem::testing::kCmsDetached)), 0x72},
      {ReadWholeFile(PkiFile(qem::testing::kTsToken)), 0x20000000},
      {ReadWholeFile(PkiFile(qem::testing::kRootRsaCertDer)), kCqemFileUnknown},  // no ContentInfo
      {"%PDF-1.7\n" + binary, kCqemFilePdf},
      {"PK\x03\x04" + binary, kCqemFileZip},
      {std::string("II*\0", 4) + binary, kCqemFileTiff},
      {std::string("MM\0*", 4) + binary, kCqemFileTiff},  // not taken for base64
      {"short text\n", kCqemFileText},
      {"Sch\xF6ne Gr\xFC\xDF"
       "e aus K\xF6ln, eine Zeile Text.\r\n",
       kCqemFileText},
      {binary, kCqemFileUnknown},
      {"", kCqemFileText},
  };
  // Twelve octets of content are enough to tell the row in a failure message without dumping a
  // whole signature file.
  for (const Case& c : cases) EXPECT_EQ(KindOf(c.content), c.kind) << c.content.substr(0, 12);
}

TEST(FileKindTest, RefusesMissingArguments) {
  // The file is left unopened on purpose. The first call has a valid place for the kind, so the
  // code it gets comes from the closed file; the second lacks both and gets the same code.
  CqemFile closed;
  DWORD kind = 7;
  EXPECT_EQ(CqemIdentifyFileKind(closed, &kind), 0xE100FFFCu);
  EXPECT_EQ(CqemIdentifyFileKind(closed, nullptr), 0xE100FFFCu);
}

}  // namespace
