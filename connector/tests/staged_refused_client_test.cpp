// A new caller of the connector that meets a file of the session's runtime folder replaced by a
// link while the kernel runs refuses the folder: its job fails, it says so in one line, and it
// reaches and starts no kernel host; a dangling link in the host log's place is never made
// into a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "connector/tests/staged_road.h"
#include "platform/os/process.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

constexpr char kServed[] = "dojob=0x21000001";
// Every refused case fails the same way: no kernel can be reached from the refused folder.
constexpr char kNoKernel[] = "dojob=0xE100FFF2";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string RunClient() {
  return RunCommand({"timeout", "-s", "KILL", "60", QEM_REFUSED_CLIENT, std::getenv("QEM_STAGE_DIR")})
      .output;
}

TEST(StagedRefusedClient, AFileLinkedAwayFailsEveryNewClientsCallAndStartsNoHost) {
  const fs::path run = qem::testing::TestTempDir() / "refused-client";
  qem::testing::StagedRoad road(std::getenv("QEM_STAGE_DIR"), run.string());
  ASSERT_FALSE(road.SoftTokenContainer().empty()) << "the soft token's key never appeared";
  const std::string folder = (run / "runtime" / "quillbox").string() + "/";
  const std::vector<DWORD> hosts = platform::FindSessionProcesses("qemSEMx");
  ASSERT_EQ(hosts.size(), 1u);
  {
    const std::string control = RunClient();
    ASSERT_NE(control.find(kServed), std::string::npos) << "a client is served\n" << control;
  }

  const char* const kEntries[] = {
      "named-objects.v1", "com-classes.lock", "windows-v1.tab", "atoms-v1.tab",
      "qemSEMx.log",      "qemCFGo.log",      "qemTray.log",
      "com-{57F4F7BA-D412-4C27-B7C7-0E67777A6D38}.sock",  // the kernel host's class socket
  };
  int n = 0;
  for (const char* entry : kEntries) {
    SCOPED_TRACE(entry);
    const std::string path = folder + entry;
    const fs::path aside = run / ("aside-" + std::to_string(++n));
    // The session ran with the file, which was then moved aside and a link put in its place.
    const bool existed = fs::exists(fs::symlink_status(path));
    if (existed) fs::rename(path, aside);
    fs::create_symlink(aside, path);

    const std::string output = RunClient();
    EXPECT_NE(output.find(kNoKernel), std::string::npos) << "the call fails\n" << output;
    EXPECT_EQ(Count(output, "quillbox: " + path + " is a link: refused\n"), 1u) << output;
    EXPECT_EQ(Count(output, "quillbox: "), 1u) << "said once\n" << output;
    if (!existed) {
      EXPECT_FALSE(fs::exists(aside)) << "the link's target is not made";
    }
    EXPECT_EQ(platform::FindSessionProcesses("qemSEMx"), hosts) << "no host of its own";

    fs::remove(path);
    if (existed) fs::rename(aside, path);
  }
  {
    const std::string again = RunClient();
    EXPECT_NE(again.find(kServed), std::string::npos) << "served again once the link is gone\n" << again;
  }
  ASSERT_TRUE(road.Shutdown());

  // No kernel runs now: the client would start its host, whose log lies in a dangling link's
  // place.
  const std::string log = folder + "qemSEMx.log";
  fs::remove(log);
  const fs::path nowhere = run / "made-through-the-link";
  fs::create_symlink(nowhere, log);
  const std::string output = RunClient();
  EXPECT_NE(output.find(kNoKernel), std::string::npos) << output;
  EXPECT_EQ(Count(output, "quillbox: " + log + " is a link: refused\n"), 1u) << output;
  EXPECT_FALSE(fs::exists(nowhere)) << "the link's target is not made";
  EXPECT_EQ(platform::FindSessionProcesses("qemSEMx"), std::vector<DWORD>{}) << "no host started";
  fs::remove(log);
}

}  // namespace
