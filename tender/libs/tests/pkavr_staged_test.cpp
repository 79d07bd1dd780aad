// The staged pelmocard2 on the staged road: PKAVR_digestData reaches the kernel's data digest
// (job 0x1101) through connector, job server and kernel host, and agrees with openssl dgst.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "connector/tests/staged_road.h"
#include "tender/libs/card/pkavr.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::testing::RunCommand;

// The bytes of a base64 text, through openssl.
std::string Unbase64(const std::string& text) {
  const std::string in = qem::testing::TempPath("b64.txt");
  const std::string out = qem::testing::TempPath("b64.bin");
  qem::testing::WriteWholeFile(in, text + "\n");
  EXPECT_EQ(RunCommand({"openssl", "base64", "-d", "-A", "-in", in, "-out", out}).exitCode, 0);
  return qem::testing::ReadWholeFile(out);
}

TEST(PkavrStaged, DigestDataEqualsOpensslDgst) {
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  qem::testing::StagedRoad road(stage, (qem::testing::TestTempDir() / "road").string());
  void* library = dlopen((stage + "/pelmocard2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto digestData =
      reinterpret_cast<decltype(PKAVR_digestData)*>(dlsym(library, "PKAVR_digestData"));
  ASSERT_NE(digestData, nullptr);

  const std::string data = qem::testing::TempPath("data.bin");
  static const char kBytes[] = "Angebot \xC4nderung, Los 3\n\x00\xFF";  // a zero and high bytes
  qem::testing::WriteWholeFile(data, std::string(kBytes, sizeof kBytes - 1));
  const auto encoded = RunCommand({"openssl", "base64", "-A", "-in", data});
  ASSERT_EQ(encoded.exitCode, 0);
  const struct {
    const char* name;
    const char* openssl;
    size_t headerLength;  // the DigestInfo's bytes before the digest
  } cases[] = {{"SHA256", "-sha256", 19}, {"SHA512", "-sha512", 19}, {"SHA1", "-sha1", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char* digest = nullptr;
    ASSERT_EQ(digestData(&digest, encoded.output.c_str(), c.name), 0x21000001);
    ASSERT_NE(digest, nullptr);
    const std::string info = Unbase64(digest);
    delete[] digest;
    const std::string out = qem::testing::TempPath("dgst.bin");
    ASSERT_EQ(RunCommand({"openssl", "dgst", c.openssl, "-binary", "-out", out, data}).exitCode, 0);
    const std::string expected = qem::testing::ReadWholeFile(out);
    ASSERT_EQ(info.size(), c.headerLength + expected.size());
    EXPECT_EQ(info.substr(c.headerLength), expected);
  }
  dlclose(library);
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
}

}  // namespace
