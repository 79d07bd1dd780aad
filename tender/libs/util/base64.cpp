// Base64 scanning with a 10000-byte output buffer.
#include "tender/libs/util/base64.h"

#include <algorithm>
#include <string>

namespace pelmo {
namespace {

int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes one character at a time and keeps its state between calls, so the input may arrive in
// pieces of any size. Both decodeBase64 functions use it: feed until it returns false, then finish
// once.
class Scanner {
 public:
  explicit Scanner(PelmoOutput_C sink) : m_sink(sink) {}
  // false once the text is stopped or failed
  bool feed(unsigned char c) {
    if (c == '\n' || c == '\r') {
      m_inDashLine = false;
      return true;
    }
    // Before the first decoded byte a dash opens a header line, which is skipped up to its end.
    // After that a dash ends the text, as at a closing "-----END" line.
    if (c == '-') {
      m_inDashLine = true;
      if (m_total > 0) m_stopped = true;
      return !m_stopped;
    }
    if (c == '=') {
      m_stopped = true;
      return false;
    }
    if (m_inDashLine || c <= 32) return true;
    const int v = sextet(c);
    if (v < 0) {
      m_failed = true;
      return false;
    }
    // Old bits shift out at the top; only the lowest m_bitCount bits matter. For "TW" the values
    // 19 and 22 give 1238, and shifting right by 4 yields 77, an "M", with 4 bits left over.
    m_bits = (m_bits << 6) | static_cast<unsigned>(v);
    m_bitCount += 6;
    if (m_bitCount >= 8) {
      m_bitCount -= 8;
      m_buffer.push_back(static_cast<char>((m_bits >> m_bitCount) & 0xFF));
      ++m_total;
      if (m_buffer.size() >= 10000) flush();
    }
    return true;
  }
  // Bytes decoded before an invalid character are still delivered, but the result is 0 and the
  // closing write of length 0 is left out. The byte count is returned only if the text ran to its
  // end; after "=" or a closing dash the result is 1.
  int finish() {
    flush();
    if (m_failed) return 0;
    writeOutput(m_sink, "", 0);
    return m_stopped ? 1 : m_total;
  }

 private:
  void flush() {
    if (!m_buffer.empty()) writeOutput(m_sink, m_buffer.data(), static_cast<int>(m_buffer.size()));
    m_buffer.clear();
  }
  PelmoOutput_C m_sink;
  std::string m_buffer;
  unsigned m_bits = 0;
  int m_bitCount = 0;
  int m_total = 0;
  bool m_inDashLine = false;
  bool m_stopped = false;
  bool m_failed = false;
};

bool hasWrite(PelmoOutput_C sink) { return sink.functions && sink.functions[0]; }

}  // namespace

// Slot 0 of the table is the write function. Without one the data is dropped silently.
void writeOutput(PelmoOutput_C out, const void* data, int length) {
  if (!hasWrite(out)) return;
  reinterpret_cast<PelmoWriteFn>(const_cast<void*>(out.functions[0]))(
      out.context, static_cast<const char*>(data), length);
}

int decodeBase64(PelmoOutput_C sink, const CharRange* text) {
  if (!hasWrite(sink) || !text) return 0;
  Scanner scanner(sink);
  for (const char* p = text->begin; p && p < text->end; ++p)
    if (!scanner.feed(static_cast<unsigned char>(*p))) break;
  return scanner.finish();
}

int decodeBase64Input(PelmoOutput_C sink, PelmoInput_C input, unsigned startOffset) {
  if (!hasWrite(sink) || !input.functions || !input.functions[0] || !input.functions[1]) return 0;
  auto size = reinterpret_cast<PelmoInputSizeFn>(const_cast<void*>(input.functions[0]));
  auto read = reinterpret_cast<PelmoInputReadFn>(const_cast<void*>(input.functions[1]));
  Scanner scanner(sink);
  const unsigned total = size(input.object);
  char buffer[1024];
  for (unsigned offset = startOffset; offset < total;) {
    const unsigned want = std::min<unsigned>(total - offset, sizeof buffer);
    // A read may return less than requested, since the offset advances by what arrived. 0 ends the
    // input early.
    const unsigned got = read(input.object, offset, buffer, want);
    if (got == 0) break;
    offset += got;
    for (unsigned i = 0; i < got; ++i)
      if (!scanner.feed(static_cast<unsigned char>(buffer[i]))) return scanner.finish();
  }
  return scanner.finish();
}

StreamBase64Decoder::StreamBase64Decoder(PelmoOutput_C sink) : m_sink(sink) {
  // 64 marks characters outside the alphabet, whose values end at 63.
  std::fill(std::begin(m_decodeTable), std::end(m_decodeTable), 64);
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) m_decodeTable[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
}

// Unlike Scanner this does not stop at a foreign character: it is counted and skipped, "="
// included.
void StreamBase64Decoder::put(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  if (c <= 32) return;
  const unsigned char v = m_decodeTable[c];
  if (v >= 64) {
    ++errorCount;
    return;
  }
  // Only valid characters advance the cycle of four. "TWFu" is 19, 22, 5, 46: T leaves carry 76, W
  // emits 77 "M", F emits 97 "a" and u emits 110 "n".
  switch (m_validCount++ % 4) {
    case 0: m_carry = static_cast<unsigned char>(v << 2); break;
    case 1:
      emit(static_cast<unsigned char>(m_carry | v >> 4));
      m_carry = static_cast<unsigned char>(v << 4);
      break;
    case 2:
      emit(static_cast<unsigned char>(m_carry | v >> 2));
      m_carry = static_cast<unsigned char>(v << 6);
      break;
    default: emit(static_cast<unsigned char>(m_carry | v)); break;
  }
}

// Makes room before storing, so a full buffer waits for the next byte. The last bytes reach the
// sink only through flush().
void StreamBase64Decoder::emit(unsigned char byte) {
  if (m_pending >= kBufferSize) flush();
  ++produced;
  m_buffer[m_pending++] = byte;
}

void StreamBase64Decoder::flush() {
  writeOutput(m_sink, m_buffer, static_cast<int>(m_pending));
  m_pending = 0;
}

}  // namespace pelmo
