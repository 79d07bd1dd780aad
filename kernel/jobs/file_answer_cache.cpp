// CqemFileAnswerCache: answers kept by path with the file's identity.
#include "kernel/jobs/file_answer_cache.h"

bool CqemFileAnswerCache::Answer(const std::string& path, const std::function<bool()>& ask) {
  // Taken before asking: a change while the question runs counts at the next one.
  const platform::FileStamp identity = platform::StampOf(path);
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
