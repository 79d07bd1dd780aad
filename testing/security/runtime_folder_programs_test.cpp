// Every staged program that starts from a double-click or from the connector refuses what it
// cannot trust in the session's runtime folder: a folder another user could enter (made
// beforehand by another user, or open to everyone), a session file or class socket planted
// there by another user, a file replaced by a link, a class socket served by another user. Each
// says so in one line on standard error (a started server's log), ends by itself with the one
// exit code of a refusal, uses nothing of what it refused and leaves no instance running.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/folders.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 4242;  // not a user of this machine: another local user

constexpr const char* kKernelHostSocket = "com-{57F4F7BA-D412-4C27-B7C7-0E67777A6D38}.sock";

struct Program {
  const char* path;      // null: the starter's private copy
  const char* argument;  // "" for none
  // The class socket the program reaches as it starts (its own, for a server), or null.
  const char* classSocket;
};

const Program kPrograms[] = {
    // The starter, from its private copy: without the kernel host beside it, it reaches no
    // class socket as it starts.
    {nullptr, "", nullptr},
    {QEM_KERNEL_HOST_PATH, "-Embedding", kKernelHostSocket},
    {QEM_TRAY_PATH, "", "com-{78633191-EC19-404F-B009-AAF6A6BB5DE3}.sock"},
    {QEM_OPTIONS_SERVER_PATH, "-Embedding", "com-{0DD9DD30-AF19-496B-85D1-670060C8BA3E}.sock"},
    {QEM_VIEWER_PATH, "", nullptr},
    {QEM_TENMARK_PATH, "", nullptr},
    {QEM_TENDRIX_PATH, "", nullptr},
    {QEM_DROP_TARGET_PATH, "", nullptr},
    {QEM_DIAGKIT_PATH, "", nullptr},
};

enum class Threat {
  OtherUsersFolder,
  OpenFolder,
  PlantedFile,       // `file`, a session file of another user
  PlantedSocket,     // `file`, a socket another user bound and left
  LinkedAway,        // `file` replaced by a link to a file of this user's own
  ForeignListener,   // the program's class socket, listened on by another user
};

struct Case {
  const char* name;
  Threat threat;
  const char* file;  // in the folder; null for the folder itself or the program's class socket
  const char* says;  // after the folder's or the file's name
};

const Case kCases[] = {
    {"a folder made by another user", Threat::OtherUsersFolder, nullptr,
     " belongs to user 4242, not to this user (0): refused (it must be this user's own, "
     "mode 0700)"},
    {"a folder open to everyone", Threat::OpenFolder, nullptr,
     " has mode 0777, not 0700: refused (it must be this user's own, mode 0700)"},
    {"a window table of another user", Threat::PlantedFile, "windows-v1.tab",
     " belongs to user 4242: refused"},
    {"an atom table of another user", Threat::PlantedFile, "atoms-v1.tab",
     " belongs to user 4242: refused"},
    {"a named-object table of another user", Threat::PlantedFile, "named-objects.v1",
     " belongs to user 4242: refused"},
    {"a class lock of another user", Threat::PlantedFile, "com-classes.lock",
     " belongs to user 4242: refused"},
    {"the kernel host's class socket left by another user", Threat::PlantedSocket,
     kKernelHostSocket, " belongs to user 4242: refused"},
    {"the atom table linked away", Threat::LinkedAway, "atoms-v1.tab", " is a link: refused"},
    {"the class lock linked away", Threat::LinkedAway, "com-classes.lock", " is a link: refused"},
    {"a class socket served by another user", Threat::ForeignListener, nullptr,
     " is served by another user: refused"},
};

// Binds a socket at path (through its folder: the test's folder may lie deeper than an address
// holds). Answers the descriptor.
int BindAt(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  int folder = -1;
  EXPECT_TRUE(platform::RuntimeSocketAddress(path, address, &folder));
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  if (folder >= 0) close(folder);
  return fd;
}

// A listener of another user on a socket file of ours: bound here, listened on by a child that
// became that user (the peer's credentials are the listener's). Answers the child.
pid_t ListenAsOtherUser(const std::string& path) {
  const int fd = BindAt(path);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0 || listen(fd, 8) != 0) _exit(1);
    for (;;) pause();
  }
  close(fd);
  return child;
}

// The processes that run in the session of the runtime folder `runtime`.
std::vector<pid_t> SessionProcesses(const std::string& runtime) {
  std::vector<pid_t> found;
  const std::string entry = "XDG_RUNTIME_DIR=" + runtime;
  std::error_code error;
  for (const auto& item : fs::directory_iterator("/proc", error)) {
    const std::string name = item.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(item.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environ, variable, '\0');)
      if (variable == entry) {
        found.push_back(static_cast<pid_t>(std::stol(name)));
        break;
      }
  }
  return found;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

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

  // The session's folder laid out for c and program; answers its path with a trailing '/'.
  // A listener of another user goes to *listener.
  std::string Lay(const Case& c, const Program& program, pid_t* listener) const {
    const fs::path runtime = m_base / "runtime";
    fs::remove_all(runtime);
    fs::remove_all(m_base / "elsewhere");
    fs::create_directories(runtime / "quillbox");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path folder = runtime / "quillbox";
    fs::permissions(folder, c.threat == Threat::OpenFolder ? fs::perms::all : fs::perms::owner_all,
                    fs::perm_options::replace);
    const std::string file = c.file ? (folder / c.file).string() : std::string();
    switch (c.threat) {
      case Threat::OtherUsersFolder:
        EXPECT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
        break;
      case Threat::OpenFolder:
        break;
      case Threat::PlantedFile:
        qem::testing::WriteWholeFile(file, std::string(4096, '\0'));
        EXPECT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        break;
      case Threat::PlantedSocket:
        close(BindAt(file));
        EXPECT_EQ(lchown(file.c_str(), kOtherUser, kOtherUser), 0);
        break;
      case Threat::LinkedAway:
        // The session ran with the file, which was then moved aside and a link put in its place.
        qem::testing::WriteWholeFile(m_base / "elsewhere", std::string(4096, '\0'));
        fs::create_symlink(m_base / "elsewhere", file);
        break;
      case Threat::ForeignListener:
        *listener = ListenAsOtherUser((folder / program.classSocket).string());
        break;
    }
    return folder.string() + "/";
  }

  fs::path m_base;
};

TEST_F(RuntimeFolderPrograms, EveryProgramRefusesWhatItCannotTrustAloudAndEnds) {
  for (const Case& c : kCases) {
    for (const Program& program : kPrograms) {
      // What a program does not use as it starts, it meets later, when it first uses it.
      if (c.threat == Threat::ForeignListener && !program.classSocket) continue;
      const std::string path = program.path ? program.path : (m_base / "install" / "qemSEMr").string();
      SCOPED_TRACE(std::string(c.name) + ": " + path);
      pid_t listener = -1;
      const std::string folder = Lay(c, program, &listener);
      const std::string runtime = (m_base / "runtime").string();
      std::vector<std::string> line = {
          "timeout", "-s", "KILL", "60", "env", "-u", "DISPLAY", "QT_QPA_PLATFORM=offscreen",
          "QEM_ROOT=" + (m_base / "root").string(), "XDG_CONFIG_HOME=" + (m_base / "config").string(),
          "XDG_RUNTIME_DIR=" + runtime, path};
      if (*program.argument) line.push_back(program.argument);
      const auto run = qem::testing::RunCommand(line);
      if (listener > 0) {
        kill(listener, SIGKILL);
        waitpid(listener, nullptr, 0);
      }

      EXPECT_EQ(run.exitCode, platform::kRuntimeRefusedExitCode) << run.output;
      std::string named = "the runtime folder " + folder;
      if (c.file) named = folder + c.file;
      if (c.threat == Threat::ForeignListener) named = folder + program.classSocket;
      EXPECT_EQ(Count(run.output, "quillbox: " + named + c.says + "\n"), 1u) << run.output;
      EXPECT_EQ(Count(run.output, "quillbox: "), 1u) << "one line, the refusal\n" << run.output;
      // Servers it started before it met the refusal end by themselves once idle; none is an
      // instance of the program itself.
      std::vector<std::string> instances;
      for (const pid_t pid : SessionProcesses(runtime)) {
        std::error_code error;
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (exe == fs::path(path)) instances.push_back(std::to_string(pid));
        kill(pid, SIGKILL);  // not to be counted against the next run
      }
      EXPECT_EQ(instances, std::vector<std::string>{}) << "no instance runs on";

      switch (c.threat) {
        case Threat::OtherUsersFolder:
        case Threat::OpenFolder:
          EXPECT_EQ(Entries(folder), std::vector<std::string>{})
              << "nothing is put in a refused folder";
          break;
        case Threat::PlantedFile: {
          struct stat st {};
          ASSERT_EQ(stat((folder + c.file).c_str(), &st), 0);
          EXPECT_EQ(st.st_uid, kOtherUser);
          EXPECT_EQ(qem::testing::ReadWholeFile(folder + c.file), std::string(4096, '\0'))
              << "the planted file is neither read into nor written";
          break;
        }
        case Threat::PlantedSocket:
        case Threat::ForeignListener:
          break;
        case Threat::LinkedAway:
          EXPECT_EQ(qem::testing::ReadWholeFile(m_base / "elsewhere"), std::string(4096, '\0'))
              << "the link is not followed";
          break;
      }
    }
  }
}

}  // namespace
