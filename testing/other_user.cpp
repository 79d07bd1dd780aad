// Copies for another user's runs: the program, the libraries ldd finds for it, open folders.
#include "testing/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>
#include <stdexcept>

#include "testing/command.h"

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

// This is mode 0755. On a folder the exec bits are the right to pass through it, so the same value
// serves for files and folders.
constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec;

bool InSystemFolders(const std::string& path) {
  // The closing slash keeps a path such as /library/x.so from counting as one under /lib/.
  for (const char* system : {"/lib/", "/lib64/", "/usr/"})
    if (path.rfind(system, 0) == 0) return true;
  return false;
}

// Copies the file with mode 0755, replacing an older copy.
void CopyOpen(const fs::path& from, const fs::path& to) {
  // Without overwrite_existing, copy_file fails when the target exists, so a second copy into the
  // same folder would throw.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, kOpen);
}

// The paths of ldd's "name => /path (address)" lines.
std::vector<std::string> LoadedLibraries(const std::string& program) {
  const CommandResult ldd = RunCommand({"ldd", program});
  if (ldd.exitCode != 0)
    throw std::runtime_error("ldd " + program + " failed: " + ldd.output);
  std::vector<std::string> found;
  std::istringstream lines(ldd.output);
  for (std::string line; std::getline(lines, line);) {
    // ldd may list a missing library and still exit with 0, so the exit code alone does not show
    // it.
    if (line.find("not found") != std::string::npos)
      throw std::runtime_error(program + " needs a library ldd cannot find: " + line);
    // From "libx.so => /opt/x/libx.so (0x7f00)" this takes "/opt/x/libx.so": arrow + 3 is the
    // slash, and the cut falls before " (". Lines without an absolute path after the arrow, such
    // as the vdso's, are skipped.
    const auto arrow = line.find("=> /");
    if (arrow == std::string::npos) continue;
    const auto start = arrow + 3;
    found.push_back(line.substr(start, line.find(" (", start) - start));
  }
  return found;
}

// Whether uid (gid the same number, no other groups) has every one of the rights on path.
bool UserMay(unsigned uid, const struct stat& st, mode_t owner, mode_t group, mode_t others) {
  // Just one class of mode bits counts, as in the kernel: an owner whose own bits lack a right is
  // refused even where others have it.
  if (st.st_uid == uid) return (st.st_mode & owner) == owner;
  if (st.st_gid == uid) return (st.st_mode & group) == group;
  return (st.st_mode & others) == others;
}

std::string Octal(mode_t mode) {
  std::ostringstream text;
  text << '0' << std::oct << (mode & 07777);
  return text.str();
}

}  // namespace

std::string OtherUserLibraryFolder(const std::string& folder) { return folder + "/lib"; }

std::string CopyLibrariesForOtherUser(const std::string& program, const std::string& folder) {
  const fs::path libraries = OtherUserLibraryFolder(folder);
  fs::create_directories(libraries);
  const char* own = std::getenv("QEM_TEST_TMP");
  const fs::path top = own ? fs::weakly_canonical(own) : fs::weakly_canonical(folder);
  // Both ends are canonical, so a symbolic link cannot hide that top is reached. With top /tmp/t
  // and libraries /tmp/t/a/lib, the loop opens /tmp/t/a/lib, /tmp/t/a and /tmp/t, then stops:
  // rights are added before the test for the end.
  for (fs::path p = fs::weakly_canonical(libraries); ; p = p.parent_path()) {
    fs::permissions(p, kOpen, fs::perm_options::add);
    if (p == top || p == p.root_path() || p.string().rfind(top.string(), 0) != 0) break;
  }
  for (const std::string& library : LoadedLibraries(program))
    if (!InSystemFolders(library)) CopyOpen(library, libraries / fs::path(library).filename());
  return libraries.string();
}

std::string CopyForOtherUser(const std::string& program, const std::string& folder,
                             const std::string& name) {
  const fs::path target =
      fs::path(folder) / (name.empty() ? fs::path(program).filename() : fs::path(name));
  // This goes first because it also creates folder, which the copy of the program needs.
  CopyLibrariesForOtherUser(program, folder);
  CopyOpen(program, target);
  return target.string();
}

std::string WhyUserCannotRun(unsigned uid, const std::string& path) {
  const fs::path file = fs::absolute(path);
  std::vector<fs::path> above;
  for (fs::path p = file.parent_path(); ; p = p.parent_path()) {
    // Inserting at the front orders the folders from the root down, so the outermost closed one is
    // reported.
    above.insert(above.begin(), p);
    if (p == p.root_path()) break;
  }
  const std::string who = "user " + std::to_string(uid);
  for (const fs::path& dir : above) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return dir.string() + " does not exist";
    if (!UserMay(uid, st, S_IXUSR, S_IXGRP, S_IXOTH))
      return who + " cannot reach " + file.string() + ": " + dir.string() + " (mode " +
             Octal(st.st_mode) + ", owner " + std::to_string(st.st_uid) + ") is closed to it";
  }
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return file.string() + " does not exist";
  if (!UserMay(uid, st, S_IRUSR | S_IXUSR, S_IRGRP | S_IXGRP, S_IROTH | S_IXOTH))
    return who + " cannot read and run " + file.string() + " (mode " + Octal(st.st_mode) + ")";
  return {};
}

std::vector<std::string> AsOrdinaryUser(std::vector<std::string> command, std::string& why,
                                        unsigned uid) {
  why.clear();
  if (geteuid() != 0) return command;
  const std::string user = "--map-user=" + std::to_string(uid);
  // The probe makes the same mapping around a harmless command, so a refused namespace is told
  // apart from a failure of the real command.
  const CommandResult probe = RunCommand({"unshare", "-U", user, "true"});
  if (probe.exitCode != 0) {
    why = "no user namespace for a run as an ordinary user (unshare -U): " + probe.output;
    return {};
  }
  // The "--" ends unshare's own options: {"id", "-u"} becomes unshare -U --map-user=1000 -- id -u.
  command.insert(command.begin(), {"unshare", "-U", user, "--"});
  return command;
}

}  // namespace qem::testing
