// The p11-kit module file of qemP11.
#include "tools/setupclean/p11kit_module.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/folders.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

// One verbose line: the file, then what became of it.
void Tell(const std::string& subject, const char* what, const char* detail = nullptr) {
  std::string line(subject);
  line.append(what);
  if (detail) line.append(detail);
  Say(line);
}

std::string ModuleFilePath() {
  std::string folder = P11KitModuleFolder();
  return folder.empty() ? std::string() : folder.append(kP11KitModuleFile);
}

// Writes all of the text to the descriptor; false on any short write.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string P11KitModuleFolder() {
  if (geteuid() == 0) {
    const char* root = std::getenv("QEM_ROOT");
      return root && *root ? platform::RootDir().append("p11-kit/modules/")
                         : std::string("/usr/share/p11-kit/modules/");
  }
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home.append("/.config/pkcs11/modules/");
}

bool WriteP11KitModule(const std::string& modulePath, bool replace) {
  const std::string path = ModuleFilePath();
  if (path.empty()) {
    Tell(kP11KitModuleFile, ": no folder for it");
    return false;
  }
  struct stat existing {};
  // As the copy of a missing file on Windows: no entry that would make every application fail
  // to load a module that is not there.
  if (::stat(modulePath.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) {
    Tell(modulePath, ": not there, no module file written");
    return false;
  }
  if (!replace && ::lstat(path.c_str(), &existing) == 0) {
    Tell(path, ": there already, kept");
    return false;
  }
  if (!platform::MakeDirectories(P11KitModuleFolder())) {
    Tell(path, ": its folder cannot be made");
    return false;
  }
  // The path comes from the program's own folder: one line, never a second key.
  if (modulePath.find('\n') != std::string::npos || modulePath.find('\r') != std::string::npos) {
    Tell(path, ": the module path holds a line break, nothing written");
    return false;
  }
  std::string temporary = P11KitModuleFolder();
  temporary.append(".").append(kP11KitModuleFile).append(".XXXXXX");
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    Tell(path, ": cannot be written: ", std::strerror(errno));
    return false;
  }
  std::string text =
      "# The signature cards of Quillbox for PKCS#11 applications; written by KAVR -sip11.\n"
      "module: ";
  text.append(modulePath).append("\n");
  const bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  // Without replace a file that came meanwhile stays: link() refuses an existing name.
  const bool placed = written && (replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                                          : ::link(temporary.c_str(), path.c_str()) == 0);
  const int placeError = placed ? 0 : (written ? errno : error);
  ::unlink(temporary.c_str());  // after rename already gone; after link the second name
  if (!placed) {
    Tell(path, ": cannot be written: ", std::strerror(placeError));
    return false;
  }
  Tell(path, ": written for ", modulePath.c_str());
  return true;
}

bool RemoveP11KitModule() {
  const std::string path = ModuleFilePath();
  if (path.empty()) return true;
  struct stat existing {};
  const bool there = ::lstat(path.c_str(), &existing) == 0;
  if (DeleteFileOrSchedule(path) == 1) {
    Tell(path, there ? ": removed" : ": not there");
    return true;
  }
  Tell(path, ": cannot be removed");
  return false;
}

}  // namespace setupclean
