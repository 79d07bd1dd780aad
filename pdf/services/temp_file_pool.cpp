// CqemTempFilePool: unique work files, deleted together.
#include "pdf/services/temp_file_pool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <strings.h>

#include "platform/os/ascii_case.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/owned_names.h"
#include "platform/os/random.h"

namespace {

// Bounds the retries for a name that is already taken; other failures end the search at once.
constexpr int kNameAttempts = 64;

// Eight random bytes become 16 digits, and text has one more place for the final NUL. Each
// snprintf writes two digits and a NUL that the next one overwrites, so byte 0x0a gives "0a". An
// empty result means that no random bytes could be had.
std::string RandomHex() {
  unsigned char bytes[8] = {};
  if (!platform::FillRandom(bytes, sizeof bytes)) return {};
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

}  // namespace

CqemTempFilePool::~CqemTempFilePool() { DeleteAll(); }

void CqemTempFilePool::RemoveLeftovers(const std::string& folder) {
  // Compares the text as given, so "/tmp" and "/tmp/" count as two folders.
  for (const std::string& swept : m_swept)
    if (swept == folder) return;
  // Noted before the sweep, whose result is dropped, so a failed sweep is not repeated.
  m_swept.push_back(folder);
  static_cast<void>(platform::RemoveLeftoversOfEndedOwners(folder, kPoolPrefix));
}

std::string CqemTempFilePool::PrivateFolder() {
  if (!m_privateFolder.empty()) return m_privateFolder;
  const char* base = std::getenv("TMPDIR");
  const std::string where = WithSlash(base && *base ? base : "/tmp");
  RemoveLeftovers(where);
  std::string pattern = where + platform::OwnedNamePrefix(kPoolPrefix) + "XXXXXX";
  // mkdtemp replaces the X's in place; afterwards pattern holds the real path.
  if (!mkdtemp(pattern.data())) return {};
  m_privateFolder = pattern;
  return m_privateFolder;
}

std::string CqemTempFilePool::CreateTempFile(const std::string& folder, const char* extension, bool keep) {
  const std::string where = folder.empty() ? PrivateFolder() : folder;
  if (where.empty()) return {};
  RemoveLeftovers(where);
  std::string ending = ".tmp";
  if (extension && *extension && !platform::EqualsNoCase(extension, "tmp") && !platform::EqualsNoCase(extension, ".tmp"))
    ending = extension[0] == '.' ? std::string(extension) : "." + std::string(extension);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string random = RandomHex();
    if (random.empty()) return {};
    const std::string path = WithSlash(where) + platform::OwnedNamePrefix(kPoolPrefix) + random + ending;
    const int fd = platform::CreateNewFile(path, 0600);
    if (fd < 0) {
      // Only a name collision is worth another random name; a missing folder would fail each time.
      if (errno == EEXIST) continue;
      return {};
    }
    platform::CloseDescriptor(fd);
    std::error_code ignored;
    if (!keep) std::filesystem::remove(path, ignored);
    // Listed even when the file was just removed, so that whatever is later written under the name
    // goes with DeleteAll.
    m_files.push_back(path);
    return path;
  }
  return {};
}

void CqemTempFilePool::Add(const std::string& path) {
  if (!path.empty()) m_files.push_back(path);
}

void CqemTempFilePool::DeleteAll() {
  std::error_code ignored;
  for (const std::string& file : m_files) std::filesystem::remove(file, ignored);  // a file already gone is fine
  m_files.clear();
  if (!m_privateFolder.empty()) {
    // Only an empty folder goes: files others put there are not ours to delete.
    std::error_code error;
    std::filesystem::remove(m_privateFolder, error);  // fails on a folder that is not empty
    // After a failure the folder stays known: PrivateFolder keeps using it and the next DeleteAll
    // tries again.
    if (!error) m_privateFolder.clear();
  }
}
