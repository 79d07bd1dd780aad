// ByteBuffer: the card library's growable byte array, which carries responses, signatures and
// certificates between terminals, profiles and the exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmo::card {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t n) : m_bytes(n, 0) {}
  virtual ~ByteBuffer();

  // The first byte; an empty buffer prints "invalid vector<T> subscript" and answers null.
  const std::uint8_t* data() const;
  std::size_t size() const { return m_bytes.size(); }
  bool empty() const { return m_bytes.empty(); }
  void assign(const std::uint8_t* data, std::size_t length);
  void append(const std::uint8_t* data, std::size_t length);
  void clear() { m_bytes.clear(); }
  // Overwrites the bytes with zeros, then empties the buffer (PINs, plain keys).
  void wipe();
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace pelmo::card
