// The maker's certificate, made from the DER bytes the build embeds (QEM_PELMOCHECK_MAKER_CERT).
#include <cstring>
#include <vector>

#include "tender/tools/pelmocheck/pelmocheck_maker_cert.h"
#include "tender/tools/pelmocheck/pelmoware_verificator.h"

extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);

namespace pelmocheck {

namespace {

// Holds the reference from the first use to the end of the program.
class MakerCertificateHolder final {
 public:
  MakerCertificateHolder() {
    std::vector<unsigned char> copy(kMakerCertificateDer, kMakerCertificateDer + sizeof(kMakerCertificateDer));
    if (kMakerCertificateLength == 0) return;
    m_handle = pelmoParseCert(PelmoBuffer_C{copy.data(), static_cast<uint32_t>(kMakerCertificateLength)});
    if (m_handle.object && m_handle.functions) m_handle.functions->addRef(m_handle.object);
  }
  MakerCertificateHolder(const MakerCertificateHolder&) = delete;
  MakerCertificateHolder& operator=(const MakerCertificateHolder&) = delete;
  ~MakerCertificateHolder() {
    if (m_handle.object && m_handle.functions) m_handle.functions->release(m_handle.object);
  }
  const CertHandle& handle() const { return m_handle; }

 private:
  CertHandle m_handle{nullptr, nullptr};
};

}  // namespace

const CertHandle& makerCertificate() {
  static const MakerCertificateHolder holder;
  return holder.handle();
}

}  // namespace pelmocheck
