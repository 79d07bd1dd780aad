/*
 * Fills, hands out and wipes the byte array; assign clears first and then appends, so a null
 * pointer or a zero length leaves the buffer empty.
 */
#include "tender/libs/card/byte_buffer.h"

#include <cstdio>

namespace pelmo::card {

ByteBuffer::~ByteBuffer() { wipe(); }

const std::uint8_t* ByteBuffer::data() const {
  if (m_bytes.empty()) {
    std::printf("%s", "invalid vector<T> subscript");
    return nullptr;
  }
  return m_bytes.data();
}

void ByteBuffer::assign(const std::uint8_t* data, std::size_t length) {
  m_bytes.clear();
  append(data, length);
}

void ByteBuffer::append(const std::uint8_t* data, std::size_t length) {
  if (data && length) m_bytes.insert(m_bytes.end(), data, data + length);
}

void ByteBuffer::wipe() {
  // Writing through volatile keeps the compiler from dropping zeros that nothing reads again.
  volatile std::uint8_t* p = m_bytes.data();
  for (std::size_t i = 0; i < m_bytes.size(); ++i) p[i] = 0;
  m_bytes.clear();
}

}  // namespace pelmo::card
