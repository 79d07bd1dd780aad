/*
 * Gives each package object a working folder of its own and clears away those that ended processes
 * left behind. The constructor sweeps first, then creates the folder, then writes the marker; a
 * later sweep judges a folder by that marker alone, so the text written and the parsing in
 * markedOwner must stay in step.
 */
#include "tender/signer/model/package/package_temp_folder.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <log4cxx/logger.h>

#include "platform/os/descriptor_io.h"
#include "platform/os/ownership.h"
#include "platform/os/thread.h"

namespace tenmark {
namespace {

namespace fs = std::filesystem;

log4cxx::LoggerPtr packageLog() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("package");
  return logger;
}

std::string withSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The owner's process id from the marker, or 0 when the folder is not one of ours: a real
// folder (no link) of this user holding a plain marker file.
pid_t markedOwner(const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error)) ||
      platform::FileOwner(folder) != platform::EffectiveUserId())
    return 0;
  const std::string marker = folder + "/" + PackageTempFolder::kMarkerName;
  const int fd = platform::OpenForReading(marker, false);
  if (fd < 0) return 0;
  // One byte more than is read stays zero, so strtol finds an end to the text.
  char text[32] = {};
  const long n = platform::ReadSome(fd, text, sizeof text - 1);
  platform::CloseDescriptor(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  // Reading stops at the line feed, so "4711\n" gives 4711. Text without a leading number gives 0,
  // as does a zero or negative one, which kill would take for a process group.
  return pid > 0 && end != text ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 only tests for the process. Any error but ESRCH, such as EPERM for another user's
// process, counts as still running.
bool processEnded(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void PackageTempFolder::removeStaleFolders(const std::string& base) {
  std::error_code ec;
  // Collected first and removed after the loop, since deleting entries while the iterator walks
  // the folder leaves it unspecified what it still sees.
  std::vector<std::string> stale;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tenmark", 0) != 0) continue;
    const pid_t owner = markedOwner(entry.path().string());
    if (owner != 0 && owner != static_cast<pid_t>(GetCurrentProcessId()) && processEnded(owner)) stale.push_back(entry.path().string());
  }
  for (const std::string& folder : stale) {
    fs::remove_all(folder, ec);
    if (ec) LOG4CXX_DEBUG(packageLog(), "can't remove : " << folder << " (" << ec.message() << ")");
  }
}

PackageTempFolder::PackageTempFolder(const std::string& base) {
  packageLog();  // looked up now, so that it outlives a folder owned by a static
  const std::string root = withSeparator(base.empty() ? std::string("/tmp") : base);
  removeStaleFolders(root);
  // mkdtemp replaces the six X in place, so pattern afterwards holds the real folder name.
  std::string pattern = root + "tenmarkXXXXXX";
  if (!mkdtemp(pattern.data())) {
    LOG4CXX_WARN(packageLog(), "cannot create a working folder in " << root);
    return;
  }
  const std::string marker = pattern + "/" + kMarkerName;
  // Until this is written, another instance's sweep reads owner 0 and leaves the folder alone.
  std::ofstream(marker, std::ios::binary | std::ios::trunc) << GetCurrentProcessId() << "\n";
  m_path = withSeparator(pattern);
}

PackageTempFolder::~PackageTempFolder() {
  if (m_path.empty()) return;
  std::error_code ec;
  fs::remove_all(m_path, ec);
  if (ec) LOG4CXX_DEBUG(packageLog(), "can't remove : " << m_path << " (" << ec.message() << ")");
}

}  // namespace tenmark
