// SaveFile under SIGKILL: a writer killed at any moment of a first or a replacing save leaves
// the target absent (first saves only) or holding one whole save, and at most one temporary
// file beside it, however many writers were killed.
#include "core/base/byte_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/tests/save_file_content.h"
#include "platform/os/file.h"
#include "testing/killed_writer.h"
#include "testing/sanitizer_runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SaveFileKilled, LeavesTheTargetAbsentOrWholeAndOneTemporaryFileAtMost) {
  const std::string folder = std::string(std::getenv("QEM_TEST_TMP")) + "/killed-saves";
  fs::create_directories(folder);
  const std::string target = folder + "/document.bin";
  const std::string line = std::string("\"") + QEM_SAVE_FILE_WRITER + "\" \"" + target + "\"";
  int absent = 0, leftTemporary = 0;
  // Even rounds are first saves; odd rounds replace a whole file.
  const auto before = [&](int round) {
    if (round % 2 == 0) {
      fs::remove(target);
    } else if (!fs::exists(target)) {
      std::ofstream(target, std::ios::binary) << qem::testing::SaveFileContent(0);
    }
  };
  const auto after = [&](int round) {
    if (!fs::exists(target)) {
      EXPECT_EQ(round % 2, 0) << "a replacing save never takes the old file away";
      ++absent;
    } else {
      EXPECT_TRUE(qem::testing::IsWholeSave(ReadAll(target))) << "size " << fs::file_size(target);
    }
    const std::size_t temporary = qem::testing::FilesStartingWith(folder, ".~qem");
    EXPECT_LE(temporary, 1u);
    leftTemporary += temporary != 0;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}),
              fs::exists(target) + std::ptrdiff_t(temporary))
        << "nothing else appears in the folder";
  };
  // a sanitized writer takes about 200 ms to start
  const int kRounds = qem::testing::SanitizedBuild() ? 100 : 300;
  qem::testing::KillWhileWriting(line, folder + "-ready", kRounds, 3ms, before, after);
  // The fixture works only when kills land inside saves and before a first save ends.
  EXPECT_GT(leftTemporary, 0);
  EXPECT_GT(absent, 0);
  // The next save reuses the temporary file and leaves none.
  const CqemString data("after the kills");
  EXPECT_EQ(data.SaveFile(target.c_str(), CREATE_ALWAYS), QEM_S_OK);
  EXPECT_EQ(ReadAll(target), "after the kills");
  EXPECT_EQ(qem::testing::FilesStartingWith(folder, ".~qem"), 0u);
}

}  // namespace
