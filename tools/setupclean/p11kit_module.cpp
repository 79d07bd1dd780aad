// The p11-kit module file of qemP11.
#include "tools/setupclean/p11kit_module.h"

#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/descriptor_io.h"
#include "platform/os/file_stamp.h"
#include "platform/os/folders.h"
#include "platform/os/ownership.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(static_cast<uid_t>(platform::EffectiveUserId()), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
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

// A name in the folder, whatever it is (a link is not followed).
bool NameTaken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string P11KitModuleFolder() {
  if (platform::IsAdministrator()) {
    const char* root = std::getenv("QEM_ROOT");
    return root && *root ? platform::RootDir().append("p11-kit/modules/")
                         : std::string("/usr/share/p11-kit/modules/");
  }
  // The user's configuration folder as p11-kit finds it: $XDG_CONFIG_HOME, else ~/.config. A
  // relative value names no fixed folder (the XDG rule ignores it).
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config).append("/pkcs11/modules/");
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home.append("/.config/pkcs11/modules/");
}

bool WriteP11KitModule(const std::string& modulePath, bool replace) {
  const std::string path = ModuleFilePath();
  if (path.empty()) {
    Tell(kP11KitModuleFile, ": no folder for it");
    return false;
  }
  // As the copy of a missing file on Windows: no entry that would make every application fail
  // to load a module that is not there.
  if (!platform::RegularFileStampOf(modulePath).exists) {
    Tell(modulePath, ": not there, no module file written");
    return false;
  }
  if (!replace && NameTaken(path)) {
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
  const bool written = platform::SetDescriptorMode(fd, 0644) && platform::WriteAll(fd, text) &&
                       platform::SyncDescriptor(fd);
  const int error = errno;
  platform::CloseDescriptor(fd);
  // Without replace a file that came meanwhile stays: a hard link refuses an existing name.
  std::error_code linkError;
  bool placed = false;
  int placeError = error;
  if (written && replace) {
    placed = std::rename(temporary.c_str(), path.c_str()) == 0;
    placeError = placed ? 0 : errno;
  } else if (written) {
    std::filesystem::create_hard_link(temporary, path, linkError);
    placed = !linkError;
    placeError = linkError.value();
  }
  std::remove(temporary.c_str());  // after rename already gone; after link the second name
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
  const bool there = NameTaken(path);
  if (DeleteFileOrSchedule(path) == 1) {
    Tell(path, there ? ": removed" : ": not there");
    return true;
  }
  Tell(path, ": cannot be removed");
  return false;
}

}  // namespace setupclean
