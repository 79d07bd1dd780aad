// CqemInflate on the zlib decompressor of Crypto++.
#include "core/crypto/inflate.h"

#include <crypto++/filters.h>
#include <crypto++/zlib.h>

#include <vector>

#include "core/base/byte_string.h"
#include "core/base/guard.h"

namespace {

// Collects the output and stops a stream that inflates past what a byte string can hold.
class CappedSink final : public CryptoPP::Bufferless<CryptoPP::Sink> {
 public:
  explicit CappedSink(std::vector<BYTE>& out) : m_out(out) {}
  std::size_t Put2(const CryptoPP::byte* in, std::size_t n, int, bool) override {
    if (n > kMaxLength - m_out.size())
      throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "too large");
    m_out.insert(m_out.end(), in, in + n);
    return 0;
  }

 private:
  static constexpr std::size_t kMaxLength = 0xFFFFFFFEu;
  std::vector<BYTE>& m_out;
};

}  // namespace

DWORD CqemInflate(CqemString& data) noexcept {
  if (data.GetLength() == 0) return 0;
  try {
    std::vector<BYTE> out;
    CryptoPP::ZlibDecompressor inflater(new CappedSink(out));  // the filter owns its sink
    inflater.Put(data.GetData(), data.GetLength());
    inflater.MessageEnd();
    CqemString result;
    if (result.SetBytes(out.data(), static_cast<DWORD>(out.size())) != 1) return 0;
    data.MoveFrom(result);
    return 1;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}
