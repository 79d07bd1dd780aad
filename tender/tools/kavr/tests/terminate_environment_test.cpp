// terminateEnvironment against the recording connector: the order of the calls, the release of a
// bound connector on every path, and the terminals released first even when nothing binds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tender/tools/kavr/terminate_environment.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// Shared by the fixture and recordTerminalsReleased, which is handed over as a plain function and
// so cannot capture the path; SetUp sets it before each test body runs.
std::string g_recordPath;

// Stands in for Pelmo_exit: its line goes into the connector's record, so the order shows.
std::int32_t recordTerminalsReleased() {
  // Append mode keeps the lines already recorded, and the temporary stream closes at the end of
  // the statement, so the line is in the file before the next step of the termination.
  std::ofstream(g_recordPath, std::ios::app) << "Pelmo_exit\n";
  return 0;
}

// A file that cannot be opened reads as empty text, so a record that was never written fails the
// comparison instead of throwing.
std::string wholeText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The kernel lists mapped files by their resolved paths, hence canonical, which throws if the file
// does not exist.
bool mappedNow(const std::string& path) {
  return wholeText("/proc/self/maps").find(fs::canonical(path).string()) != std::string::npos;
}

class TerminateEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recordPath = m_folder.File("record.txt");
    setenv("QEM_CONNECTOR_RECORD", g_recordPath.c_str(), 1);
    // Values inherited from the shell that runs the tests would otherwise change which calls
    // succeed.
    unsetenv("QEM_CONNECTOR_NO_JOB_SERVER");
    unsetenv("QEM_CONNECTOR_FAIL_JOB");
  }
  void TearDown() override {
    unsetenv("QEM_CONNECTOR_RECORD");
    unsetenv("QEM_CONNECTOR_NO_JOB_SERVER");
    unsetenv("QEM_CONNECTOR_FAIL_JOB");
  }
  qem::testing::TempFolder m_folder{"kavr_terminate"};
};

struct TerminationCase {
  const char* name;
  const char* noJobServer;  // QEM_CONNECTOR_NO_JOB_SERVER, or null
  const char* failJob;      // QEM_CONNECTOR_FAIL_JOB, or null
  // Unsigned, because a value such as 0xE100FFF2 does not fit a 32-bit int and would be a
  // narrowing error in the braces below; the test casts the returned int to match.
  std::uint32_t status;
  const char* record;
};

const TerminationCase kTerminationCases[] = {
    {"the exit job runs and the connector goes", nullptr, nullptr, 0x21000001u,
     "Pelmo_exit\nInitializeAPI\nSetJob I4:100F 0\nDoJob EMPTY 0\nCloseJob 0\nReleaseAPI\n"},
    {"a job that cannot open is neither run nor closed", "1", nullptr, 0xE100FFF2u,
     "Pelmo_exit\nInitializeAPI\nSetJob I4:100F 0\nReleaseAPI\n"},
    {"a failed run is still closed", nullptr, "100F", 0xE100FFF5u,
     "Pelmo_exit\nInitializeAPI\nSetJob I4:100F 0\nDoJob EMPTY 0\nCloseJob 0\nReleaseAPI\n"},
};

TEST_F(TerminateEnvironment, RunsTheExitJobInOrderAndAlwaysReleasesTheConnector) {
  for (const TerminationCase& c : kTerminationCases) {
    SCOPED_TRACE(c.name);
    // The record is appended to, so without this the second case would also read the first case's
    // lines.
    fs::remove(g_recordPath);
    // Both variables are set or unset in each round, so the "1" of the second case does not reach
    // the third.
    if (c.noJobServer) setenv("QEM_CONNECTOR_NO_JOB_SERVER", c.noJobServer, 1);
    else unsetenv("QEM_CONNECTOR_NO_JOB_SERVER");
    if (c.failJob) setenv("QEM_CONNECTOR_FAIL_JOB", c.failJob, 1);
    else unsetenv("QEM_CONNECTOR_FAIL_JOB");
    const int status = kavr::terminateEnvironment(RECORDING_CONNECTOR, &recordTerminalsReleased);
    EXPECT_EQ(static_cast<std::uint32_t>(status), c.status);
    EXPECT_EQ(wholeText(g_recordPath), c.record);
    EXPECT_FALSE(mappedNow(RECORDING_CONNECTOR)) << "the connector stayed loaded";
  }
}

TEST_F(TerminateEnvironment, WithoutAConnectorReleasesTheTerminalsAndCallsNoJob) {
  const std::string missing = m_folder.File("qemCnn.so");
  EXPECT_EQ(static_cast<std::uint32_t>(kavr::terminateEnvironment(missing, &recordTerminalsReleased)),
            0x80004005u);
  // The whole text is compared: the one line proves that the terminals were released and that no
  // connector call was recorded.
  EXPECT_EQ(wholeText(g_recordPath), "Pelmo_exit\n");

  // A file that is no library binds nothing either.
  fs::remove(g_recordPath);
  // Now the path exists but its content cannot be loaded, so the failure comes from the loading
  // itself and not from a missing file.
  std::ofstream(missing) << "not a library";
  EXPECT_EQ(static_cast<std::uint32_t>(kavr::terminateEnvironment(missing, &recordTerminalsReleased)),
            0x80004005u);
  EXPECT_EQ(wholeText(g_recordPath), "Pelmo_exit\n");
}

TEST_F(TerminateEnvironment, LooksForTheConnectorBesideTheProgram) {
  const std::string path = kavr::programConnectorPath();
  EXPECT_EQ(fs::path(path).filename(), "qemCnn.so");
  // /proc/self/exe links to the running test program, so the expected folder does not depend on
  // the working directory.
  EXPECT_EQ(fs::path(path).parent_path(), fs::canonical("/proc/self/exe").parent_path());
}

}  // namespace
