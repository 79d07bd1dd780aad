// QemZipLibUnzip: one raw deflate stream inflated into a buffer of the caller's size, on zlib.
#include "platform/suite/unzip/zip_lib.h"

#include <zlib.h>

namespace {

// Owns the zlib stream state for the duration of one call.
class RawInflater {
 public:
  RawInflater() { m_ok = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
  ~RawInflater() {
    if (m_ok) inflateEnd(&m_stream);
  }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  bool ok() const { return m_ok; }
  z_stream& stream() { return m_stream; }

 private:
  z_stream m_stream{};
  bool m_ok = false;
};

}  // namespace

extern "C" int QemZipLibUnzip(BYTE* output, DWORD* outputLength, const BYTE* input,
                              DWORD inputLength) noexcept {
  if (!outputLength || (!output && *outputLength) || (!input && inputLength))
    return QEM_ZIP_BAD_ARGUMENT;
  RawInflater inflater;
  if (!inflater.ok()) return QEM_ZIP_NO_MEMORY;
  z_stream& z = inflater.stream();
  static const Bytef kNoInput = 0;
  z.next_in = input ? const_cast<Bytef*>(input) : const_cast<Bytef*>(&kNoInput);
  z.avail_in = inputLength;
  z.next_out = output;
  z.avail_out = *outputLength;
  Bytef probe = 0;  // once the room is used up: does the stream want to write more?
  bool probing = false;
  for (;;) {
    if (z.avail_out == 0 && !probing) {
      probing = true;
      z.next_out = &probe;
      z.avail_out = 1;
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (probing && z.avail_out == 0) return QEM_ZIP_TOO_LARGE;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_MEM_ERROR) return QEM_ZIP_NO_MEMORY;
    if (rc != Z_OK) return QEM_ZIP_BAD_DATA;  // broken, or (Z_BUF_ERROR) input ended early
  }
  *outputLength = probing ? *outputLength : *outputLength - z.avail_out;
  return QEM_ZIP_OK;
}
