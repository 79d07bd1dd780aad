// CqemViewerCheckCache: the viewer's check runs that found a data file showable, kept by content.
//
// Before the result dialog offers the verified data it asks the viewer whether it can show them
// (a "-V" run: a process start of some 10 ms of CPU for every verification). The same bytes
// under the same extension, checked by the same viewer program, get the same answer, so a yes is
// kept under the data's SHA-256, size and extension and the viewer program's identity (device,
// inode, size, modification and change time): a changed file or a replaced viewer is asked
// again. A no is never kept. Files above kMaxHashedBytes are not hashed (the dialog would wait
// for it) and always asked. A run still going when its dialog closes is handed over and its
// answer collected at a later question, without waiting for it. At most kMaxKept answers and
// kMaxPending runs; safe from several threads.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/types.h"

class CqemViewerCheckCache final {
 public:
  static constexpr std::size_t kMaxHashedBytes = std::size_t{16} << 20;
  static constexpr std::size_t kMaxKept = 64;
  static constexpr std::size_t kMaxPending = 16;

  CqemViewerCheckCache() = default;
  ~CqemViewerCheckCache();  // closes the handles of runs still pending
  CqemViewerCheckCache(const CqemViewerCheckCache&) = delete;
  CqemViewerCheckCache& operator=(const CqemViewerCheckCache&) = delete;

  // The one the kernel's result dialogs share.
  static CqemViewerCheckCache& Shared();

  // The key of dataFile as viewer would check it now; empty when either file cannot be read or
  // the data file is too large to hash.
  static std::string KeyOf(const std::string& viewer, const std::string& dataFile);
  // True when a check run under that key said yes (an empty key never); runs handed over that
  // have ended are collected first.
  bool Knows(const std::string& key);
  // Takes over the process handle of a check run under key that has not ended (closed at once
  // for an empty key or when kMaxPending runs wait already).
  void Adopt(HANDLE process, const std::string& key) noexcept;
  // Keeps a yes; the oldest goes beyond kMaxKept.
  void Remember(const std::string& key);

 private:
  void Keep(const std::string& key);       // m_lock held
  void CollectEnded() noexcept;            // m_lock held

  std::mutex m_lock;
  std::vector<std::pair<HANDLE, std::string>> m_pending;
  std::set<std::string> m_kept;
  std::deque<std::string> m_order;  // oldest first
};
