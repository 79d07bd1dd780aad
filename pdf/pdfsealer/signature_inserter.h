// CqemSignatureInserter: the signed PDF rebuilt from the prepared data file (the two signed
// byte ranges back to back) and a DER signature: the ranges at their offsets, the gap between
// them "<", the signature in upper-case hex, "0" characters, ">". Ranges are checked against
// the data before anything is written, and the files are copied in bounded blocks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/types.h"

class CqemSignatureInserter {
 public:
  // The four numbers of the last usable "/ByteRange".
  struct Ranges {
    std::int64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  };

  // Refused: no usable /ByteRange, or ranges that do not fit the data.
  static constexpr DWORD kRefused = 3;
  // Refused: the signature is larger than the room the prepared document reserves for it.
  static constexpr DWORD kTooLarge = 4;

  // Position of the "/" of the last "/ByteRange" followed by blanks (0x20 only) and "[" within
  // the bytes, searching below end (0: the end); -1 when there is none. Positions below 10 are
  // never taken.
  static std::int64_t FindByteRange(const std::string& bytes, std::int64_t end = 0);
  // The four decimal numbers after the position; false when the bytes end before four.
  static bool ParseByteRange(const std::string& bytes, std::int64_t position, Ranges& out);
  // Whether the ranges can be rebuilt from prepared bytes of that size: a0 is 0, the second
  // range follows the first with room for "<" and ">", and both ranges lie inside the prepared
  // bytes.
  static bool Usable(const Ranges& ranges, std::int64_t preparedSize);
  // Usable, and the hex text of a signature of that many bytes fits the gap.
  static bool Fits(const Ranges& ranges, std::int64_t preparedSize, std::int64_t signatureSize);
};

// The signed PDF of the prepared file and the signature file written to output, beside it first
// and renamed over it (a failure leaves output as it was): 0; 3 when refused, 4 when the
// signature is too large for its room; 0xE100FFFC for a null name; 0xE100FFFF when a file cannot
// be read or the output cannot be written.
DWORD InsertSignatureFiles(const std::string& prepared, const std::string& signature, const std::string& output);
