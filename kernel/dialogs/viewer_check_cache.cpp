// The viewer check cache: SHA-256 of the data, the viewer's identity, kept yes answers.
#include "kernel/dialogs/viewer_check_cache.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/hash/sha_hash.h"
#include "platform/os/file_stamp.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"

namespace {

// Device, inode, size, modification and change time; empty when the file cannot be read.
std::string IdentityOf(const std::string& path) {
  const platform::FileStamp stamp = platform::RegularFileStampOf(path);
  if (!stamp.exists) return {};
  char text[160];
  std::snprintf(text, sizeof text, "%llx:%llx:%llx:%lld:%lld", static_cast<unsigned long long>(stamp.device),
                static_cast<unsigned long long>(stamp.inode), static_cast<unsigned long long>(stamp.size),
                static_cast<long long>(stamp.modifiedNs), static_cast<long long>(stamp.changedNs));
  return text;
}

// The file's SHA-256 in hex and its size; empty when it cannot be read or is too large.
std::string ContentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  CqemShaHash hash;
  hash.SetKind(CqemShaHash::kSha256);
  std::vector<char> block(64 * 1024);
  std::size_t total = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    total += got;
    if (total > CqemViewerCheckCache::kMaxHashedBytes) return {};
    if (got > 0 && !hash.Update(block.data(), static_cast<DWORD>(got))) return {};
  }
  if (in.bad()) return {};
  std::vector<BYTE> digest;
  if (!hash.Final(digest)) return {};
  std::string text = std::to_string(total) + ":";
  static constexpr char kHex[] = "0123456789abcdef";
  for (const BYTE b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

// The name's extension with its dot, as the viewer chooses a document's kind by it.
std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

CqemViewerCheckCache& CqemViewerCheckCache::Shared() {
  static CqemViewerCheckCache shared;
  return shared;
}

std::string CqemViewerCheckCache::KeyOf(const std::string& viewer, const std::string& dataFile) {
  const std::string program = IdentityOf(viewer);
  if (program.empty()) return {};
  const std::string content = ContentOf(dataFile);
  if (content.empty()) return {};
  return program + "|" + ExtensionOf(dataFile) + "|" + content;
}

CqemViewerCheckCache::~CqemViewerCheckCache() {
  for (auto& run : m_pending) static_cast<void>(CloseHandle(run.first));
}

bool CqemViewerCheckCache::Knows(const std::string& key) {
  std::lock_guard lock(m_lock);
  CollectEnded();
  return !key.empty() && m_kept.count(key) != 0;
}

void CqemViewerCheckCache::Remember(const std::string& key) {
  if (key.empty()) return;
  std::lock_guard lock(m_lock);
  Keep(key);
}

void CqemViewerCheckCache::Adopt(HANDLE process, const std::string& key) noexcept {
  if (!process) return;
  try {
    std::lock_guard lock(m_lock);
    if (!key.empty() && m_pending.size() < kMaxPending) {
      m_pending.emplace_back(process, key);
      return;
    }
  } catch (const std::exception&) {
    qem::NoteCaught(__func__);
  }
  static_cast<void>(CloseHandle(process));
}

void CqemViewerCheckCache::Keep(const std::string& key) {
  if (!m_kept.insert(key).second) return;
  m_order.push_back(key);
  if (m_order.size() > kMaxKept) {
    m_kept.erase(m_order.front());
    m_order.pop_front();
  }
}

void CqemViewerCheckCache::CollectEnded() noexcept {
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    DWORD code = 0;
    const BOOL read = GetExitCodeProcess(it->first, &code);
    if (read && code == STILL_ACTIVE) {
      ++it;
      continue;
    }
    if (read && code == QEM_S_OK) {
      try {
        Keep(it->second);
      } catch (const std::exception&) {
        qem::NoteCaught(__func__);
      }
    }
    static_cast<void>(CloseHandle(it->first));
    it = m_pending.erase(it);
  }
}
