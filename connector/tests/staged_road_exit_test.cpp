// A staged road left open by its program (held in a static object, or made on a thread that
// ends without shutting it down) ends with the program: the exit returns promptly, the kernel
// host ends by itself and no server has to be stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::testing::RunCommand;

// The pids after "kernel host=" in the program's output.
std::vector<int> KernelHosts(const std::string& output) {
  std::vector<int> pids;
  const std::string label = "kernel host=";
  for (std::size_t at = output.find(label); at != std::string::npos; at = output.find(label, at + 1))
    pids.push_back(std::atoi(output.c_str() + at + label.size()));
  return pids;
}

class LeftOpenRoad : public testing::TestWithParam<const char*> {};

TEST_P(LeftOpenRoad, EndsWithTheProgramAndItsServersEndByThemselves) {
  const std::string mode = GetParam();
  const std::string run = (qem::testing::TestTempDir() / ("left-open-" + mode)).string();
  // Without the road's own shutdown at the thread's end the exit waits for ever.
  const auto result = RunCommand({"timeout", "120", QEM_LEFT_OPEN_ROAD, std::getenv("QEM_STAGE_DIR"), run, mode});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("container=\n"), std::string::npos) << "the soft token's key never appeared";
  EXPECT_NE(result.output.find("container="), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("still runs; stopped"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("did not end cleanly"), std::string::npos) << result.output;
  if (mode == "thread") {
    EXPECT_NE(result.output.find("thread ended"), std::string::npos) << result.output;
  }
  const std::vector<int> hosts = KernelHosts(result.output);
  ASSERT_EQ(hosts.size(), 1u) << result.output;
  EXPECT_NE(kill(hosts[0], 0), 0) << "the kernel host " << hosts[0] << " still runs";
}

INSTANTIATE_TEST_SUITE_P(Holders, LeftOpenRoad, testing::Values("static", "thread"));

}  // namespace
