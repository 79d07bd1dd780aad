// ApduCommand: one command as it goes to a terminal, for the card (destination 0) or for the
// reader itself (destination 1).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pelmo::card {

// The destination is fixed at construction while the bytes can still grow, and append returns the
// command itself so that calls can be chained. Because a destructor is declared, the class has no
// implicit move: even std::move on a command copies its bytes, and each copy wipes its own
// storage.
class ApduCommand {
 public:
  enum Destination : std::uint32_t { kCard = 0, kReader = 1 };

  explicit ApduCommand(Destination destination = kCard) : m_destination(destination) {}
  ApduCommand(Destination destination, std::initializer_list<std::uint8_t> bytes)
      : m_destination(destination), m_bytes(bytes) {}
  ApduCommand(Destination destination, std::vector<std::uint8_t> bytes)
      : m_destination(destination), m_bytes(std::move(bytes)) {}
  ~ApduCommand();  // commands may carry PINs: wiped

  ApduCommand& append(std::uint8_t byte) {
    m_bytes.push_back(byte);
    return *this;
  }
  // The range must come from outside this command, since vector::insert does not accept iterators
  // into the vector being extended.
  ApduCommand& append(const std::uint8_t* data, std::size_t length) {
    m_bytes.insert(m_bytes.end(), data, data + length);
    return *this;
  }
  ApduCommand& append(const std::vector<std::uint8_t>& data) {
    return append(data.data(), data.size());
  }
  void clear();

  Destination destination() const { return m_destination; }
  // The pointer holds only until the bytes next grow or are cleared.
  const std::uint8_t* bytes() const { return m_bytes.data(); }
  std::size_t size() const { return m_bytes.size(); }
  std::vector<std::uint8_t>& data() { return m_bytes; }
  const std::vector<std::uint8_t>& data() const { return m_bytes; }

 private:
  Destination m_destination;
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace pelmo::card
