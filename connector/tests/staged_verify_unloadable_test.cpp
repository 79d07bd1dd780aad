// Job 0x2100 through the staged road (connector, job server, kernel host, kernel) on files that
// hold no loadable signature: each answers a failure code, and no status item it writes reads
// as valid. A good signature (made by openssl with the test PKI) verified right after is valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "connector/tests/staged_road.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;

constexpr DWORD kUnloadableJobVerifyFile = 0x2100;
constexpr DWORD kUnloadableItemInputFile = 0x80001030u;
constexpr DWORD kUnloadableItemSignerCount = 0x80002002u;
constexpr DWORD kUnloadableItemOverall = 0x80002004u;
constexpr DWORD kUnloadableItemFirstSigner = 0x800022F0u;

// Class of a verification status, its two top bits: 00 valid, 01 valid with information, 10
// valid with a warning, 11 not valid.
bool ReadsAsNotValid(DWORD status) { return status >= 0xC0000000u; }

// A result code that says success (read as a signed value, greater than 0).
bool AnswerSucceeded(DWORD answer) { return static_cast<LONG>(answer) > 0; }

class StagedVerifyUnloadable : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"),
                                          (qem::testing::TestTempDir() / "road").string());
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }

  struct Outcome {
    DWORD answer = 0;
    std::string overall, signers, firstSigner;
  };
  static Outcome Verify(const std::string& file) {
    Outcome out;
    out.answer = s_road->Run(kUnloadableJobVerifyFile, {{kUnloadableItemInputFile, file}}, [&] {
      out.overall = s_road->Item(kUnloadableItemOverall);
      out.signers = s_road->Item(kUnloadableItemSignerCount);
      out.firstSigner = s_road->Item(kUnloadableItemFirstSigner);
    });
    return out;
  }

  static inline std::unique_ptr<StagedRoad> s_road;
};

std::string Pki(const char* name) { return std::string(std::getenv("QEM_TEST_PKI")) + "/" + name; }

DWORD AsStatus(const std::string& item) { return static_cast<DWORD>(std::stol(item)); }

TEST_F(StagedVerifyUnloadable, NoLoadableSignatureAnswersAFailureAndNoValidStatus) {
  const fs::path folder = qem::testing::FreshTempPath("unloadable");
  fs::create_directories(folder);
  const std::string detached = qem::testing::ReadWholeFile(Pki("cms_detached.p7s"));
  std::string random(4096, '\0');
  unsigned x = 0x9E3779B9u;
  for (char& c : random) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const auto pem = RunCommand({"openssl", "cms", "-cmsout", "-inform", "DER", "-in",
                               Pki("cms_attached.p7m"), "-outform", "PEM"});
  ASSERT_EQ(pem.exitCode, 0) << pem.output;

  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"random bytes", "random.p7m", random},
      {"a truncated .p7s", "cut.txt.p7s", detached.substr(0, detached.size() / 2)},
      {"an empty file", "empty.p7m", std::string()},
      {"a detached .p7s without its content", "alone.txt.p7s", detached},
      {"a PEM file", "pem.p7m", pem.output},
      {"a certificate instead of a signature", "erika.p7m",
       qem::testing::ReadWholeFile(Pki("erika.der"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = (folder / c.name).string();
    qem::testing::WriteWholeFile(file, c.bytes);
    const Outcome got = Verify(file);
    EXPECT_FALSE(AnswerSucceeded(got.answer)) << std::hex << got.answer;
    EXPECT_NE(got.answer, 0u) << "0 is no result code";
    ASSERT_FALSE(got.overall.empty()) << "the job writes its overall status";
    EXPECT_TRUE(ReadsAsNotValid(AsStatus(got.overall))) << got.overall;
    if (!got.firstSigner.empty()) {
      EXPECT_TRUE(ReadsAsNotValid(AsStatus(got.firstSigner))) << got.firstSigner;
    }
  }

  // A good signature right after is valid (without newer revocation lists: with information).
  const std::string document = (folder / "good.txt").string();
  qem::testing::WriteWholeFile(document, std::string("Los 7, Dachdecker.\n"));
  const auto made = RunCommand({"openssl", "cms", "-sign", "-binary", "-in", document, "-signer",
                                Pki("erika.pem"), "-inkey", Pki("erika.key"), "-outform", "DER",
                                "-out", document + ".p7s"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const Outcome good = Verify(document + ".p7s");
  EXPECT_TRUE(AnswerSucceeded(good.answer)) << std::hex << good.answer;
  ASSERT_FALSE(good.overall.empty());
  EXPECT_FALSE(ReadsAsNotValid(AsStatus(good.overall))) << good.overall;
  EXPECT_EQ(good.signers, "1");
}

}  // namespace
