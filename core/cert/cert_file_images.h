// CqemCertFileImages: the DER image a certificate file decodes to, kept while the file is as it was.
//
// Finding the CA folder of a revocation list compares a certificate with every certificate file
// of the list folder's sub-folders, at every check of every signature: each file read and
// decoded again. The decoded image is kept with the file's identity (device, inode, size,
// modification and change time, taken before reading), so a file replaced, rewritten or removed
// is read again at the next question. Files that do not load or decode are not kept. At most
// kMaxFiles (all forgotten when full); safe from several threads.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "core/base/byte_string.h"
#include "platform/os/file_stamp.h"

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
  struct Kept {
    platform::FileStamp identity;
    std::string image;
  };
  // The regular file's stamp; false when the path names none.
  static bool IdentityOf(const std::string& path, platform::FileStamp& out) noexcept;

  mutable std::mutex m_lock;
  std::map<std::string, Kept> m_kept;
  std::size_t m_decodes = 0;
};
