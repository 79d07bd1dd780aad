// CqemSourceStamp: the entries of the pool's source folders, listed with their identities.
#include "core/trust/source_stamp.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os/file_stamp.h"

namespace {

void AppendNumber(std::string& text, long long value) {
  text.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The entry's identity, or '-' when it cannot be looked at (missing, or a dangling link).
void AppendIdentity(std::string& text, const platform::FileStamp& stamp) {
  if (!stamp.exists) {
    text.push_back('-');
    return;
  }
  AppendNumber(text, static_cast<long long>(stamp.device));
  AppendNumber(text, static_cast<long long>(stamp.inode));
  AppendNumber(text, static_cast<long long>(stamp.mode));
  AppendNumber(text, static_cast<long long>(stamp.size));
  AppendNumber(text, stamp.modifiedNs);
  AppendNumber(text, stamp.changedNs);
}

struct DirClose {
  DIR* dir;
  ~DirClose() {
    if (dir) closedir(dir);
  }
};

}  // namespace

void CqemSourceStamp::AddFile(const std::string& path) {
  if (!m_complete) return;
  m_text.append(path).push_back('\0');
  AppendIdentity(m_text, platform::StampOf(path));
}

void CqemSourceStamp::AddFolder(const std::string& folder, int depth) {
  if (!m_complete || folder.empty()) return;
  m_text.append(folder).push_back('/');
  const DirClose dir{opendir(folder.c_str())};
  if (!dir.dir) {
    m_text.push_back('-');
    return;
  }
  if (const platform::FileStamp own = platform::StampOf(folder); own.exists) AppendIdentity(m_text, own);
  // Sorted: the order readdir answers in is no property of the folder's content.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir.dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (++m_entries > kMaxEntries) {
      m_complete = false;
      return;
    }
    names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    AddEntry(folder, name, depth);
    if (!m_complete) return;
  }
}

void CqemSourceStamp::AddEntry(const std::string& folder, const std::string& name, int depth) {
  m_text.append(name).push_back('\0');
  std::string path = folder;
  if (path.back() != '/') path.push_back('/');
  path += name;
  // Links are followed: the loaders read what they point to.
  const platform::FileStamp stamp = platform::StampOf(path);
  AppendIdentity(m_text, stamp);
  if (stamp.IsFolder() && depth > 0) AddFolder(path, depth - 1);
}
