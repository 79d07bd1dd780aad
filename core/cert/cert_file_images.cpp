// CqemCertFileImages: decoded certificate images by path, with the file's identity.
#include "core/cert/cert_file_images.h"

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"

// Leaves out unchanged when it returns false, so a caller reads it only after true.
bool CqemCertFileImages::IdentityOf(const std::string& path, platform::FileStamp& out) noexcept {
  const platform::FileStamp stamp = platform::RegularFileStampOf(path);
  if (!stamp.exists) return false;
  out = stamp;
  return true;
}

CqemCertFileImages& CqemCertFileImages::Shared() {
  static CqemCertFileImages shared;
  return shared;
}

std::size_t CqemCertFileImages::Decodes() const {
  std::lock_guard lock(m_lock);
  return m_decodes;
}

bool CqemCertFileImages::ImageOf(const std::string& path, CqemString& der) {
  // Emptied before the first check, so no failure hands back an earlier image.
  der.Free();
  platform::FileStamp identity;
  if (!IdentityOf(path, identity)) return false;
  {
    std::lock_guard lock(m_lock);
    const auto it = m_kept.find(path);
    // A hit is copied out with the lock still held, because another thread may clear the map or
    // replace the entry.
    if (it != m_kept.end() && it->second.identity == identity)
      return der.SetBytes(it->second.image.data(), static_cast<DWORD>(it->second.image.size())) == 1;
  }
  // Read and decoded outside the lock; the identity taken before, so a change while reading
  // counts at the next question.
  CqemCertificate certificate;
  const DWORD loaded = certificate.m_der.LoadFile(path.c_str());
  if (!CqemSucceeded(loaded) || certificate.m_der.IsEmpty() || certificate.Decode() != 1) return false;
  std::string image(reinterpret_cast<const char*>(certificate.m_der.GetData()), certificate.m_der.GetLength());
  {
    std::lock_guard lock(m_lock);
    // Two threads that miss the same path at once both decode it and both count; the later one
    // overwrites the entry.
    ++m_decodes;
    // Replacing a path already kept does not grow the map, so only a new path at the limit clears
    // it.
    if (m_kept.size() >= kMaxFiles && m_kept.find(path) == m_kept.end()) m_kept.clear();
    m_kept[path] = Kept{identity, image};
  }
  return der.SetBytes(image.data(), static_cast<DWORD>(image.size())) == 1;
}
