// CqemFileAnswerCache: answers kept by path with the file's identity.
#include "kernel/jobs/file_answer_cache.h"

#include <sys/stat.h>

bool CqemFileAnswerCache::Identity::operator==(const Identity& o) const noexcept {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
         changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

CqemFileAnswerCache::Identity CqemFileAnswerCache::IdentityOf(const std::string& path) noexcept {
  struct stat st {};
  Identity identity;
  if (stat(path.c_str(), &st) != 0) return identity;
  identity.exists = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.modified = st.st_mtim;
  identity.changed = st.st_ctim;
  return identity;
}

bool CqemFileAnswerCache::Answer(const std::string& path, const std::function<bool()>& ask) {
  // Taken before asking: a change while the question runs counts at the next one.
  const Identity identity = IdentityOf(path);
  {
    const std::lock_guard guard(m_lock);
    const auto it = m_kept.find(path);
    if (it != m_kept.end() && it->second.identity == identity) return it->second.answer;
  }
  const bool answer = ask();
  const std::lock_guard guard(m_lock);
  if (m_kept.size() >= kMaxFiles) m_kept.clear();
  m_kept[path] = Kept{identity, answer};
  return answer;
}
