/*
 * Turns bytes arriving in pieces of any size into Base64 lines and passes each finished line to
 * the sink. One or two bytes that do not fill a group of three wait in m_pending for the next
 * write. Whole groups go through the pair table a line at a time when the line is empty and its
 * length is a multiple of 4, and otherwise character by character through put. The caller has to
 * end with flush, or the waiting bytes and the last short line are lost.
 */
#include "tender/signer/lib/mime/text_encoder.h"

#include <cstring>
#include <ostream>

#include "tender/libs/util/console.h"

namespace tenmark {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: a group of three bytes takes two look-ups instead of
// four, which matters for attachments of many megabytes.
struct CharPairs {
  char pair[4096][2];
  constexpr CharPairs() : pair{} {
    // The index is 12 bits: the upper six pick the first character, the lower six the second.
    // Index 1238 gives 19 and 22, so "TW".
    for (int i = 0; i < 4096; ++i) {
      pair[i][0] = kAlphabet[i >> 6];
      pair[i][1] = kAlphabet[i & 63];
    }
  }
};
constexpr CharPairs kPairs;

void writeToEncoder(void* context, const char* data, int length) {
  // A negative length would become a huge count in the cast, so it is dropped here along with 0.
  if (length > 0) static_cast<TextEncoder*>(context)->write(data, static_cast<std::size_t>(length));
}
int flushNothing(void*) { return 0; }
void noReference(void*) {}
// The functions are found by position and their types are lost in the cast, so the compiler cannot
// notice a changed order. The flush entry does nothing: whoever owns the encoder has to call its
// flush.
const void* const kEncoderTable[] = {reinterpret_cast<const void*>(&writeToEncoder),
                                     reinterpret_cast<const void*>(&flushNothing),
                                     reinterpret_cast<const void*>(&noReference),
                                     reinterpret_cast<const void*>(&noReference)};

}  // namespace

TextEncoder::TextEncoder(LineSink& sink, int lineLength) : m_sink(sink), m_lineLength(lineLength) {
  if (m_lineLength > kMaxLineLength) {
    if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__)) *trace << "TextEncoder : line_len > sizeof(data)\n";
    m_lineLength = kMaxLineLength;
  }
  // This also catches 0 and negative lengths, with which put would never find the line full and
  // would write past m_line.
  if (m_lineLength < 4) m_lineLength = 4;
}

void TextEncoder::write(const void* data, std::size_t length) {
  auto* bytes = static_cast<const unsigned char*>(data);
  const unsigned char* end = bytes + length;
  while (m_pendingCount > 0 && m_pendingCount < 3 && bytes < end) m_pending[m_pendingCount++] = *bytes++;
  // Bytes left from the last call come first, to keep the order. If the new data does not complete
  // their group either, they go on waiting.
  if (m_pendingCount == 3) {
    putGroup(m_pending);
    m_pendingCount = 0;
  } else if (m_pendingCount > 0) {
    return;
  }
  // Whole groups straight into the line, a line's worth at a time when it is empty.
  while (end - bytes >= 3) {
    // Groups fit without a split only in an empty line of a suitable length. With 76 characters
    // that is 19 groups, or 57 bytes, per round.
    if (m_fill == 0 && m_lineLength % 4 == 0) {
      const std::size_t groupsPerLine = static_cast<std::size_t>(m_lineLength) / 4;
      while (static_cast<std::size_t>(end - bytes) >= groupsPerLine * 3) {
        char* out = m_line;
        for (std::size_t g = 0; g < groupsPerLine; ++g, bytes += 3, out += 4) {
          const unsigned n = (unsigned{bytes[0]} << 16) | (unsigned{bytes[1]} << 8) | bytes[2];
          std::memcpy(out, kPairs.pair[n >> 12], 2);
          std::memcpy(out + 2, kPairs.pair[n & 0xFFF], 2);
        }
        // The characters were copied past put, so the fill count is set by hand; endLine writes CR
        // LF at that place.
        m_fill = m_lineLength;
        endLine();
      }
      // The inner loop may have used up the data, as with exactly 57 bytes, and putGroup would
      // then read past the end.
      if (end - bytes < 3) break;
    }
    putGroup(bytes);
    bytes += 3;
  }
  while (bytes < end) m_pending[m_pendingCount++] = *bytes++;
}

void TextEncoder::flush() {
  // One byte over gives two characters and two "=", so "a" ends as "YQ=="; two bytes give three
  // characters and one "=", so "ab" ends as "YWI=".
  if (m_pendingCount == 1) {
    put(kAlphabet[m_pending[0] >> 2]);
    put(kAlphabet[(m_pending[0] & 3) << 4]);
    put('=');
    put('=');
  } else if (m_pendingCount == 2) {
    put(kAlphabet[m_pending[0] >> 2]);
    put(kAlphabet[((m_pending[0] & 3) << 4) | (m_pending[1] >> 4)]);
    put(kAlphabet[(m_pending[1] & 15) << 2]);
    put('=');
  }
  m_pendingCount = 0;
  // A line that the last character filled has already been ended by put, so no empty line follows.
  if (m_fill > 0) endLine();
}

void TextEncoder::putGroup(const unsigned char* group) {
  put(kAlphabet[group[0] >> 2]);
  put(kAlphabet[((group[0] & 3) << 4) | (group[1] >> 4)]);
  put(kAlphabet[((group[1] & 15) << 2) | (group[2] >> 6)]);
  put(kAlphabet[group[2] & 63]);
}

void TextEncoder::endLine() {
  // At most 1022 characters are in the line here, so both line end bytes still fit into the 1024
  // of m_line.
  m_line[m_fill++] = '\r';
  m_line[m_fill++] = '\n';
  m_sink.writeLine(m_line, static_cast<std::size_t>(m_fill));
  m_fill = 0;
}

// The result holds a bare pointer to this encoder, which therefore has to outlive its use.
PelmoOutput_C TextEncoder::asOutput() { return PelmoOutput_C{this, kEncoderTable}; }

}  // namespace tenmark
