// CqemFileAnswerCache: a yes/no answer about a file, kept while the file is as it was.
//
// Some answers cost far more than looking at the file: whether the installation's report module
// loads with its entry points means loading and unloading it. The answer is kept with the file's
// identity (device, inode, size, modification and change time, or its absence) as seen before
// asking, and asked again when the identity differs: a file replaced, rewritten, added or removed
// counts at the next question. Safe to use from several threads.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/os/file_stamp.h"

class CqemFileAnswerCache final {
 public:
  // The answer for path: the kept one while the file's identity holds, else ask's (then kept).
  bool Answer(const std::string& path, const std::function<bool()>& ask);

 private:
  struct Kept {
    platform::FileStamp identity;
    bool answer = false;
  };
  static constexpr std::size_t kMaxFiles = 64;

  std::mutex m_lock;
  std::map<std::string, Kept> m_kept;
};
