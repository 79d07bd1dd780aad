// Diagnostic output and the 1252 to 850 console table.
#include "tender/libs/util/console.h"

#include <atomic>
#include <iostream>

namespace pelmo {
namespace {

// Code page 1252 bytes 0x80..0xFF as code page 850; no equivalent gives the nearest plain
// character (typographic quotes become ' and ") or '?'.
constexpr unsigned char kTo850[128] = {
    // 0x80: euro, -, sbquo, f, bdquo, hellip, dagger, Dagger, circ, permil, Scaron, lsaquo, OE, -, Zcaron, -
    '?', '?', '\'', 0x9F, '"', '.', '+', '+', '^', '%', 'S', '<', 'O', '?', 'Z', '?',
    // 0x90: -, lsquo, rsquo, ldquo, rdquo, bull, ndash, mdash, tilde, trade, scaron, rsaquo, oe, -, zcaron, Yuml
    '?', '\'', '\'', '"', '"', 0x07, '-', '-', '~', 'T', 's', '>', 'o', '?', 'z', 'Y',
    // 0xA0
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    // 0xB0
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    // 0xC0
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    // 0xD0
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    // 0xE0
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    // 0xF0
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

std::atomic<std::ostream*> gTraceStream{nullptr};

}  // namespace

unsigned char toConsoleChar(unsigned char byte) { return byte < 0x80 ? byte : kTo850[byte - 0x80]; }

void writeChars(std::ostream& out, const char* text, std::size_t length) {
  if (text && length) out.write(text, static_cast<std::streamsize>(length));
}

void printMessage(const char* a, const char* b) {
  if (a) std::cout << a;
  if (b) std::cout << " : " << b;
  std::cout << '\n';
}

void assertAt(const char* file, int line) {
  std::cout << "assert at : " << (file ? file : "") << '[' << line << ']' << '\n';
}

std::ostream* traceStream(const char* source, int line) {
  std::ostream* out = gTraceStream.load();
  if (out) *out << (source ? source : "") << '[' << line << "] ";
  return out;
}

void setTraceStream(std::ostream* stream) { gTraceStream.store(stream); }

}  // namespace pelmo
