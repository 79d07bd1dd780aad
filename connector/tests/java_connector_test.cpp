// The Java class qem.KAVR_SDKConnector on the staged qemCnn.so, driven by a Java program: the
// int, byte-array and value-object natives of a local digest against openssl, the failure text
// of GetDataBytes, the refusals of a bad value object, and release answering 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/sanitizer_runtime.h"

namespace {

using qem::testing::RunCommand;

std::vector<std::string> JavaCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"java", "-cp", QEM_CONNECTOR_JAVA_CLASSES,
                                      std::string("-Dqem.connector=") + std::getenv("QEM_STAGE_DIR") +
                                          "/qemCnn.so",
                                      "qem.ConnectorRun"};
  command.insert(command.end(), args.begin(), args.end());
  command = qem::testing::WithSanitizerRuntime(std::move(command), true);
  return command;
}

// The base64 DigestInfo of "abc" under the hash, by openssl.
std::string AbcDigestInfo(const std::string& hash, const std::string& header) {
  const std::string in = qem::testing::TempPath("abc.txt");
  qem::testing::WriteWholeFile(in, "abc");
  const std::string digest = in + "." + hash;
  EXPECT_EQ(RunCommand({"openssl", "dgst", "-" + hash, "-binary", "-out", digest, in}).exitCode, 0);
  qem::testing::WriteWholeFile(digest + ".info", header + qem::testing::ReadWholeFile(digest));
  std::string text = RunCommand({"openssl", "base64", "-A", "-in", digest + ".info"}).output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(ConnectorJava, LocalDigestThroughTheNatives) {
  const auto run = RunCommand(JavaCommand({"local"}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string& o = run.output;
  const std::string sha1 = AbcDigestInfo("sha1", std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15));
  const std::string sha256 = AbcDigestInfo(
      "sha256", std::string("\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19));
  for (const std::string& line :
       {std::string("init 21000001\n"), std::string("setjob 21000001\n"),
        // The text before the embedded 0 byte only.
        std::string("setbytes 21000001\n"), std::string("dojob 21000001\n"), "digest " + sha1 + "\n",
        "getdata 21000001 2 " + sha1 + "\n", std::string("setobject 21000001\n"),
        "digest2 " + sha256 + "\n", std::string("badtype e100fffc\n"),
        std::string("badname e100fffc\n"),
        // A failed read: ten bytes, the code's hex digits and two zero bytes.
        std::string("failedbytes 10 e100fffc..\n"), std::string("release 0\n")})
    EXPECT_NE(o.find(line), std::string::npos) << line << "in:\n" << o;
}

}  // namespace
