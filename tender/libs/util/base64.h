// Base64 readers: bare text or text between dash lines (PEM) into a byte sink.
#pragma once

#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

struct CharRange {
  const char* begin;
  const char* end;
};

// Calls entry 0 of the sink when the table and the entry are set.
void writeOutput(PelmoOutput_C out, const void* data, int length);

// 0: nothing decoded (no sink, a character outside the alphabet, empty text); 1: the text ended
// with '=' or a dash line after data; otherwise the number of bytes written. Blanks and control
// characters are skipped; a line starting with '-' before any data is skipped. On success the
// sink last receives a write of length 0.
int decodeBase64(PelmoOutput_C sink, const CharRange* text);

// The same for text read from an input, in pieces of 1024 bytes, from startOffset.
int decodeBase64Input(PelmoOutput_C sink, PelmoInput_C input, unsigned startOffset);

}  // namespace pelmo
