// CqemCertFileImages: the DER image a certificate file decodes to, kept while the file is as it was.
//
// Finding the CA folder of a revocation list compares a certificate with every certificate file
// of the list folder's sub-folders, at every check of every signature: each file read and
// decoded again. The decoded image is kept with the file's identity (device, inode, size,
// modification and change time, taken before reading), so a file replaced, rewritten or removed
// is read again at the next question. Files that do not load or decode are not kept. At most
// kMaxFiles (all forgotten when full); safe from several threads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "core/base/byte_string.h"

class CqemCertFileImages final {
 public:
  static constexpr std::size_t kMaxFiles = 1024;

  // The one the process's look-ups share.
  static CqemCertFileImages& Shared();

  // The decoded image of the certificate file into der (emptied first): true; false when the
  // file does not load or is no certificate.
  bool ImageOf(const std::string& path, CqemString& der);
  // Files decoded since the start (kept answers not counted): how tests see the cache work.
  std::size_t Decodes() const;

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Identity& other) const noexcept;
  };
  struct Kept {
    Identity identity;
    std::string image;
  };
  static bool IdentityOf(const std::string& path, Identity& out) noexcept;

  mutable std::mutex m_lock;
  std::map<std::string, Kept> m_kept;
  std::size_t m_decodes = 0;
};
