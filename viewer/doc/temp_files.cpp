// Scratch files in a private folder, and the named buffer store.
#include "viewer/doc/temp_files.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/os/ascii_case.h"
#include "platform/os/file.h"
#include "platform/os/owned_names.h"
#include "platform/os/path.h"

namespace {

namespace fs = std::filesystem;

// Hands out scratch file names in a folder private to the process and keeps byte buffers in memory
// under names. MakeTempFileName gets the folder from the list, creates a file there, gives it the
// wanted ending and enters the final name in the list. DeleteAll, which the list's destructor also
// runs, removes the listed files and then the folder. List and store each guard their members with
// a non-recursive mutex, so a method holding it must not call another locking method of the same
// object.
constexpr const char* kFolderPrefix = "qemView-";

std::string Lower(std::string text) { return platform::LowerAsciiText(text); }

// Looks at the name itself and not at a link's target, so a dangling link counts as existing. A
// name whose state cannot be read counts as absent.
bool Exists(const std::string& name) {
  std::error_code error;
  return fs::symlink_status(name, error).type() != fs::file_type::not_found && !error;
}

}  // namespace

void CqemTempFileList::Add(const std::string& name) {
  std::lock_guard lock(m_lock);
  m_names.push_back(name);
}

std::vector<std::string> CqemTempFileList::Names() const {
  std::lock_guard lock(m_lock);
  return m_names;
}

void CqemRemoveLeftoverViewerFolders() {
  char temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof temp, temp);
  // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; neither
  // leaves a usable path.
  if (length == 0 || length > MAX_PATH) return;
  static_cast<void>(platform::RemoveLeftoversOfEndedOwners(temp, kFolderPrefix));
}

std::string CqemTempFileList::Folder() {
  std::lock_guard lock(m_lock);
  if (!m_folder.empty()) return m_folder;
  char temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof temp, temp);
  if (length == 0 || length > MAX_PATH) return {};
  // Named after this process: what a killed viewer left is removed by the next one.
  CqemRemoveLeftoverViewerFolders();
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%08x%08x", random(), random());
    const std::string folder = std::string(temp) + platform::OwnedNamePrefix(kFolderPrefix) + name;
    std::error_code error;
    // create_directory fails for an existing name (also a planted link): take another name.
    if (!fs::create_directory(folder, error) || error) continue;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    // A folder that cannot be limited to its owner is dropped and another name tried, so m_folder
    // never names one with wider rights.
    if (error) {
      fs::remove(folder, error);
      continue;
    }
    m_folder = folder + "/";
    return m_folder;
  }
  return {};
}

void CqemTempFileList::DeleteAll() noexcept {
  std::lock_guard lock(m_lock);
  std::error_code error;
  for (const std::string& name : m_names) {
    // remove() takes a link itself, never what it points at.
    if (Exists(name)) fs::remove(name, error);
  }
  m_names.clear();
  if (!m_folder.empty()) {
    // Clearing m_folder as well lets a later Folder() call make a new folder.
    fs::remove_all(m_folder, error);
    m_folder.clear();
  }
}

std::string MakeTempFileName(CqemTempFileList& list, const char* extension, bool keep) {
  const std::string folder = list.Folder();
  if (folder.empty()) return {};
  char made[MAX_PATH + 1] = {};
  // Creates the empty file exclusively: an existing name is never opened.
  if (GetTempFileNameA(folder.c_str(), "sig2", 0, made) == 0) return {};
  std::string name = made;
  if (extension && *extension) {
    const std::string wanted = extension;
    const std::string ending = name.size() >= 3 ? name.substr(name.size() - 3) : name;
    if (Lower(ending) != Lower(wanted)) {
      // A wanted ending with a dot replaces the dot too: "a.tmp" with ".pdf" is cut to "a", with
      // "pdf" to "a.", and both become "a.pdf".
      const std::size_t cut = wanted.front() == '.' ? 4 : 3;
      std::string renamed = name.substr(0, name.size() - cut) + wanted;
      if (Exists(renamed)) {
        // The first file is deleted only after the new attempt, so its name stays taken meanwhile
        // and cannot be handed out again.
        const std::string other = MakeTempFileName(list, extension, keep);
        static_cast<void>(DeleteFileA(name.c_str()));
        return other;
      }
      if (!MoveFileExA(name.c_str(), renamed.c_str(), 0)) {
        static_cast<void>(DeleteFileA(name.c_str()));
        return {};
      }
      name = std::move(renamed);
      if (!keep) static_cast<void>(DeleteFileA(name.c_str()));
    } else if (!keep) {
      static_cast<void>(DeleteFileA(name.c_str()));
    }
  }
  list.Add(name);
  return name;
}

void AddTempFile(CqemTempFileList& list, const std::string& name) { list.Add(name); }

// m_names[i] belongs to m_buffers[i], so both deques must grow together. The lock covers the
// lookup, not later use of the returned reference.
CqemString& CqemNamedBuffers::GetOrCreate(const CqemString& name) {
  std::lock_guard lock(m_lock);
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (CqemSucceeded(m_names[i].IsEqual(name))) return m_buffers[i];
  }
  m_names.emplace_back(name);
  m_buffers.emplace_back();
  return m_buffers.back();
}

const CqemString& CqemNamedBuffers::Find(const CqemString& name) const {
  std::lock_guard lock(m_lock);
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (CqemSucceeded(m_names[i].IsEqual(name))) return m_buffers[i];
  }
  return m_empty;
}

CqemString CqemNamedBuffers::NewName() {
  std::lock_guard lock(m_lock);
  char text[32];
  std::snprintf(text, sizeof text, "buffer_%d", ++m_nCounter);
  return CqemString(text);
}

int CqemNamedBuffers::GetCount() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_names.size());
}

// Built on the first call and destroyed at normal program end, which is when the destructor
// deletes the scratch files.
CqemTempFileList& TempFiles() {
  static CqemTempFileList list;
  return list;
}

CqemNamedBuffers& NamedBuffers() {
  static CqemNamedBuffers store;
  return store;
}
