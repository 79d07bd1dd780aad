// CqemSourceStamp: the entries of the pool's source folders, listed with their identities.
#include "core/trust/source_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void AppendNumber(std::string& text, long long value) {
  text.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendIdentity(std::string& text, const struct stat& st) {
  AppendNumber(text, static_cast<long long>(st.st_dev));
  AppendNumber(text, static_cast<long long>(st.st_ino));
  AppendNumber(text, static_cast<long long>(st.st_mode));
  AppendNumber(text, static_cast<long long>(st.st_size));
  AppendNumber(text, static_cast<long long>(st.st_mtim.tv_sec));
  AppendNumber(text, static_cast<long long>(st.st_mtim.tv_nsec));
  AppendNumber(text, static_cast<long long>(st.st_ctim.tv_sec));
  AppendNumber(text, static_cast<long long>(st.st_ctim.tv_nsec));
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
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    m_text.push_back('-');
    return;
  }
  AppendIdentity(m_text, st);
}

void CqemSourceStamp::AddFolder(const std::string& folder, int depth) {
  if (!m_complete || folder.empty()) return;
  m_text.append(folder).push_back('/');
  const DirClose dir{opendir(folder.c_str())};
  if (!dir.dir) {
    m_text.push_back('-');
    return;
  }
  struct stat own {};
  if (fstat(dirfd(dir.dir), &own) == 0) AppendIdentity(m_text, own);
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
    AddEntry(folder, dirfd(dir.dir), name.c_str(), depth);
    if (!m_complete) return;
  }
}

void CqemSourceStamp::AddEntry(const std::string& folder, int dirFd, const char* name, int depth) {
  m_text.append(name).push_back('\0');
  struct stat st {};
  // Links are followed: the loaders read what they point to.
  if (fstatat(dirFd, name, &st, 0) != 0) {
    m_text.push_back('-');
    return;
  }
  AppendIdentity(m_text, st);
  if (S_ISDIR(st.st_mode) && depth > 0) {
    std::string inner = folder;
    if (inner.back() != '/') inner.push_back('/');
    AddFolder(inner + name, depth - 1);
  }
}
