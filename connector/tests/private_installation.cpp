#include "connector/tests/private_installation.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/os/process.h"
#include "testing/files.h"

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

// Code is linked, everything else copied.
bool IsCode(const fs::directory_entry& entry) {
  if (!entry.is_regular_file()) return false;
  return entry.path().extension() == ".so" ||
         (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// The machine hive's name of the installation folder (platform/os/internal/install_relative.h).
constexpr std::string_view kInstallFolderToken = "%QEM_INSTALL_DIR%";

}  // namespace

PrivateInstallation::PrivateInstallation(const std::string& stage, const std::string& folder)
    : m_folder(fs::path(folder).lexically_normal().string()) {
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
  fs::create_directories(m_folder);
  for (const auto& entry : fs::directory_iterator(stage)) {
    const fs::path target = fs::path(m_folder) / entry.path().filename();
    std::error_code error;
    if (IsCode(entry)) fs::create_hard_link(entry.path(), target, error);
    if (!IsCode(entry) || error) {
      error.clear();
      fs::copy(entry.path(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    }
    if (error) throw std::runtime_error("cannot lay out " + target.string() + ": " + error.message());
  }
  // The registry names the installation's folders (servers, CRL and certificate folders)
  // relative to the installation, which its own programs read as this folder. The test program
  // runs from the build and reads the same hive: for it they are written out whole (an older
  // stage's absolute paths of the stage too).
  const std::string staged = fs::canonical(stage).string();
  for (const auto& entry : fs::directory_iterator(fs::path(m_folder) / "registry")) {
    if (entry.path().extension() != ".reg") continue;
    std::string text = ReadWholeFile(entry.path());
    for (const std::string& from : {std::string(kInstallFolderToken), staged})
      for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += m_folder.size())
        text.replace(at, from.size(), m_folder);
    WriteWholeFile(entry.path(), text);
  }
}

PrivateInstallation::~PrivateInstallation() { EndProcesses(); }

void PrivateInstallation::EndProcesses() const {
  const std::string prefix = m_folder + "/";
  for (const auto& image : platform::ListProcessImages())
    if (image.path.rfind(prefix, 0) == 0) platform::EndProcess(image.processId, 2000);
}

}  // namespace qem::testing
