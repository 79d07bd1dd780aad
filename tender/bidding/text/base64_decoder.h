// Base64 of embedded GAEB images (RFC 4648 alphabet): one decoder per decoding, buffers grown
// in 4096-byte steps and cleared before each use; white space (bytes 7 to 13 and blanks) is
// skipped and decoding never fails.
#pragma once

#include <cstddef>
#include <vector>

namespace tendrix {

class Base64Decoder final {
 public:
  static constexpr std::size_t kStep = 4096;

  // A null text does nothing. Characters outside the alphabet count as 0; a pad character and
  // every missing place of the last group count as 0 and give one byte fewer each.
  void decode(const char* text);
  void decode(const char* text, std::size_t length);

  const unsigned char* data() const { return m_output.data(); }
  std::size_t size() const { return m_outputLength; }
  std::size_t inputCapacity() const { return m_input.size(); }
  std::size_t outputCapacity() const { return m_output.size(); }

  // The capacity a buffer too small for need gets: the next multiple of kStep above it.
  static std::size_t capacityFor(std::size_t need) { return (need / kStep + 1) * kStep; }

 private:
  std::vector<unsigned char> m_input;
  std::vector<unsigned char> m_output;
  std::size_t m_inputLength = 0;
  std::size_t m_outputLength = 0;
};

}  // namespace tendrix
