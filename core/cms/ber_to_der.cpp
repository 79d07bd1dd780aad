// CqemBerToDer: measures every indefinite element first, then writes the whole output once.
#include "core/cms/ber_to_der.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/der_cursor.h"

namespace {

// Measure and Write walk the same bytes with the same branches, and m_sizes carries the converted
// lengths from one to the other. Measure does all the checking, so Write may run only after it has
// succeeded, on the same data and from the same position. A change to how one of them steps over
// bytes has to be made in the other as well.
constexpr int kMaxDepth = 64;

// Source means the data ran out, Marker that 00 00 was met. A nested level must end with Marker;
// the outermost may end either way.
enum class End { Source, Marker, Error };

struct Header {
  std::uint64_t tagLength = 0;
  std::uint64_t headerLength = 0;
  std::uint64_t contentLength = 0;
  bool indefinite = false;
};

// Reads the header at pos (tags of several bytes included). false when cut off or too long.
bool ReadHeader(const BYTE* data, std::uint64_t size, std::uint64_t pos, Header& h) {
  std::uint64_t p = pos;
  if (p >= size) return false;
  if ((data[p++] & 0x1F) == 0x1F) {
    do {
      // At most five bytes may follow the first tag byte.
      if (p >= size || p - pos > 5) return false;
    } while (data[p++] & 0x80);
  }
  h.tagLength = p - pos;
  if (p >= size) return false;
  const BYTE lengthByte = data[p++];
  h.indefinite = lengthByte == 0x80;
  h.contentLength = 0;
  if (lengthByte > 0x80) {
    const unsigned count = lengthByte & 0x7F;
    // p never exceeds size, so the subtraction cannot wrap. The bytes 82 01 00 give a content
    // length of 256.
    if (count > 4 || size - p < count) return false;
    for (unsigned i = 0; i < count; ++i) h.contentLength = (h.contentLength << 8) | data[p++];
  } else if (!h.indefinite) {
    h.contentLength = lengthByte;
  }
  h.headerLength = p - pos;
  return h.indefinite || size - p >= h.contentLength;
}

// Size of the whole length field: 0x7F needs 1 byte, 0x80 needs 2 (81 80), 0x100 needs 3 (82 01
// 00).
std::uint64_t LengthSize(std::uint64_t length) {
  if (length < 0x80) return 1;
  std::uint64_t n = 1;
  while (length > 0) {
    ++n;
    length >>= 8;
  }
  return n;
}

// One pass over a level from pos; the measuring pass records the converted content size of
// every indefinite element in pre-order, the writing pass takes them in the same order.
class Converter {
 public:
  Converter(const BYTE* data, std::uint64_t size) : m_data(data), m_size(size) {}

  End Measure(std::uint64_t& pos, std::uint64_t& total, int depth) {
    if (depth > kMaxDepth) return End::Error;
    total = 0;
    while (pos < m_size) {
      if (m_data[pos] == 0x00) {
        if (pos + 1 < m_size && m_data[pos + 1] == 0x00) {
          pos += 2;
          return End::Marker;
        }
        ++pos;  // a lone zero byte
        continue;
      }
      Header h;
      if (!ReadHeader(m_data, m_size, pos, h)) return End::Error;
      // A definite element is stepped over as a block. Zero bytes or indefinite elements inside
      // its content are not looked at.
      if (!h.indefinite) {
        pos += h.headerLength + h.contentLength;
        total += h.headerLength + h.contentLength;
        continue;
      }
      // The slot is taken before the recursion, so a parent stands ahead of its children. It is an
      // index because the vector may move its storage while the children are added.
      const std::size_t slot = m_sizes.size();
      m_sizes.push_back(0);
      pos += h.headerLength;
      std::uint64_t inner = 0;
      if (Measure(pos, inner, depth + 1) != End::Marker) return End::Error;
      m_sizes[slot] = inner;
      // For 30 80 04 01 AA 00 00, inner is 3 and the element adds 1 + 1 + 3 = 5 bytes: 30 03 04 01
      // AA.
      total += h.tagLength + LengthSize(inner) + inner;
    }
    return End::Source;
  }

  void Write(std::uint64_t& pos, BYTE*& out) {
    while (pos < m_size) {
      if (m_data[pos] == 0x00) {
        if (pos + 1 < m_size && m_data[pos + 1] == 0x00) {
          pos += 2;
          return;
        }
        ++pos;
        continue;
      }
      Header h;
      (void)ReadHeader(m_data, m_size, pos, h);
      if (!h.indefinite) {
        std::memcpy(out, m_data + pos, h.headerLength + h.contentLength);
        out += h.headerLength + h.contentLength;
        pos += h.headerLength + h.contentLength;
        continue;
      }
      // m_next is shared by all levels of the recursion and must advance once per indefinite
      // element, before its contents are written.
      const std::uint64_t inner = m_sizes[m_next++];
      std::memcpy(out, m_data + pos, h.tagLength);
      out += h.tagLength;
      if (inner < 0x80) {
        *out++ = static_cast<BYTE>(inner);
      } else {
        // The number of length bytes after the first: 300 gives n = 2 and the field 82 01 2C.
        const std::uint64_t n = LengthSize(inner) - 1;
        *out++ = static_cast<BYTE>(0x80 | n);
        for (std::uint64_t i = n; i-- > 0;) *out++ = static_cast<BYTE>(inner >> (8 * i));
      }
      pos += h.headerLength;
      // The nested call consumes the end marker and returns with pos behind it, so the loop goes
      // on with the next sibling.
      Write(pos, out);
    }
  }

 private:
  const BYTE* m_data;
  std::uint64_t m_size;
  std::vector<std::uint64_t> m_sizes;
  std::size_t m_next = 0;
};

}  // namespace

DWORD CqemBerToDer(const CqemString& source, CqemDerCursor& cursor, CqemString& out) noexcept {
  try {
    // A limit of 0 stands for no limit, and one beyond the source has no effect.
    const std::uint64_t size = cursor.m_dwLimit != 0 && cursor.m_dwLimit < source.GetLength()
                                   ? cursor.m_dwLimit
                                   : source.GetLength();
    if (cursor.m_dwPosition > size) return 0;
    Converter converter(source.GetData(), size);
    std::uint64_t pos = cursor.m_dwPosition;
    std::uint64_t total = 0;
    const End end = converter.Measure(pos, total, 0);
    // The output can be longer than the input: 80 and 00 00 take three bytes, a definite length up
    // to five.
    if (end == End::Error || total > 0xFFFFFFF0u) return 0;
    if (out.Allocate(static_cast<DWORD>(total)) != 1) return 0;
    std::uint64_t writePos = cursor.m_dwPosition;
    BYTE* write = out.GetData();
    converter.Write(writePos, write);
    // The cursor moves only after success; each return of 0 above leaves it in place.
    cursor.m_dwPosition = static_cast<DWORD>(pos);
    return end == End::Marker ? 2 : 1;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}
