// Every staged program that joins the session refuses a runtime folder that another user could
// enter (made beforehand by another user, or open to everyone) and a window table planted there
// by another user: it says so on standard error, ends by itself, and leaves nothing in the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 4242;  // not a user of this machine: another local user

struct Program {
  const char* path;      // null: the starter's private copy
  const char* argument;  // "" for none
};

const Program kPrograms[] = {
    {nullptr, ""},  // the starter, from its private copy
    {QEM_KERNEL_HOST_PATH, "-Embedding"},
    {QEM_TRAY_PATH, ""},
    {QEM_OPTIONS_SERVER_PATH, "-Embedding"},
    {QEM_VIEWER_PATH, ""},
    {QEM_TENMARK_PATH, ""},
    {QEM_TENDRIX_PATH, ""},
};

enum class Threat { OtherUsersFolder, OpenFolder, PlantedWindowTable };

struct Case {
  const char* name;
  Threat setup;
  const char* says;  // after the folder's name
};

const Case kCases[] = {
    {"a folder made by another user", Threat::OtherUsersFolder,
     " belongs to user 4242, not to this user (0): refused"},
    {"a folder open to everyone", Threat::OpenFolder, " has mode 0777, not 0700: refused"},
    {"a window table planted by another user", Threat::PlantedWindowTable,
     "windows-v1.tab belongs to user 4242: refused"},
};

class RuntimeFolderPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "gives files to another user, which needs root";
    m_base = qem::testing::FreshTempPath("runtime-programs");
    // The staged installation's settings, in a root of the test's own: the programs get as far
    // as they do when installed.
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    fs::create_directories(m_base / "root");
    for (const char* folder : {"registry", "windows"})
      fs::copy(stage / folder, m_base / "root" / folder, fs::copy_options::recursive);
    fs::create_directories(m_base / "config");
    // The starter ends the leftovers of its own folder at start, whoever's session they are
    // in: a copy of its own keeps it away from the staged programs other tests run.
    fs::create_directories(m_base / "install");
    fs::copy_file(QEM_STARTER_PATH, m_base / "install" / "qemSEMr");
  }

  // The session's folder laid out as setup says; answers its path with a trailing '/'.
  std::string Lay(Threat setup) const {
    const fs::path runtime = m_base / "runtime";
    fs::remove_all(runtime);
    fs::create_directories(runtime / "quillbox");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path folder = runtime / "quillbox";
    fs::permissions(folder, setup == Threat::OpenFolder ? fs::perms::all : fs::perms::owner_all,
                    fs::perm_options::replace);
    if (setup == Threat::OtherUsersFolder) {
      EXPECT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    }
    if (setup == Threat::PlantedWindowTable) {
      qem::testing::WriteWholeFile(folder / "windows-v1.tab", std::string(4096, '\0'));
      EXPECT_EQ(chown((folder / "windows-v1.tab").c_str(), kOtherUser, kOtherUser), 0);
    }
    return folder.string() + "/";
  }

  fs::path m_base;
};

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST_F(RuntimeFolderPrograms, EveryProgramRefusesAFolderOrTableAnotherUserCanReach) {
  for (const Case& c : kCases) {
    for (const Program& program : kPrograms) {
      const std::string path = program.path ? program.path : (m_base / "install" / "qemSEMr").string();
      SCOPED_TRACE(std::string(c.name) + ": " + path);
      const std::string folder = Lay(c.setup);
      std::vector<std::string> line = {
          "timeout", "-s", "KILL", "60", "env", "-u", "DISPLAY", "QT_QPA_PLATFORM=offscreen",
          "QEM_ROOT=" + (m_base / "root").string(), "XDG_CONFIG_HOME=" + (m_base / "config").string(),
          "XDG_RUNTIME_DIR=" + (m_base / "runtime").string(), path};
      if (*program.argument) line.push_back(program.argument);
      const auto run = qem::testing::RunCommand(line);
      EXPECT_NE(run.exitCode, -1) << "ended by itself\n" << run.output;
      const std::string said = c.setup == Threat::PlantedWindowTable
                                   ? "quillbox: " + folder + c.says
                                   : "quillbox: the runtime folder " + folder + c.says;
      EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
      if (c.setup == Threat::PlantedWindowTable) {
        struct stat st {};
        ASSERT_EQ(stat((folder + "windows-v1.tab").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser);
        EXPECT_EQ(qem::testing::ReadWholeFile(folder + "windows-v1.tab"), std::string(4096, '\0'))
            << "the planted table is neither read into nor written";
      } else {
        EXPECT_TRUE(Entries(folder).empty()) << "nothing is put in a refused folder";
      }
    }
  }
}

}  // namespace
