// DER INTEGER and ENUMERATED values: a small number or the content bytes of a large one.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemDerCursor;

class CqemDerInteger final {
 public:
  CqemDerInteger() = default;

  // Reads an INTEGER (tag 2) or ENUMERATED (tag 10): the element inside the cursor's last
  // element, or the first element of the string without a cursor. 0 for other tags, an empty
  // content or a failed read; else the SetFromContent result.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr);

  // Takes the content of the cursor's last element (all of source without a cursor): one to
  // four bytes become the value and the bytes are dropped; five bytes with a leading zero give
  // the value of the last four and stay; longer contents keep only the bytes. 0x21000001; 0 for
  // an empty content (no valid INTEGER); 0xE100FFFC for a cursor outside source.
  DWORD SetFromContent(const CqemString& source, const CqemDerCursor* cursor = nullptr);

  // The same for the current element of a stream cursor; 0 unless its tag is 2 or 10.
  DWORD ReadFromStream(CqemA1Input& input, const CqemA1Cursor& cursor);

  // Writes the element into out: tag 10 when bit 31 of flags is set, else 2; the bytes as
  // content when present, else the value in the fewest bytes (unsigned, no sign byte). The
  // content written becomes the integer's bytes. 1, or 0xE100FFFA.
  DWORD Encode(CqemString& out, DWORD flags = 0);

  // Encode, then the element written to the open handle: Encode's failure or the write's
  // result (1 on success).
  DWORD WriteToHandle(HANDLE file);

  // The size of the INTEGER element Encode writes: the value bytes with their header, or by
  // the small value 3 (below 256), 4 (up to 0xFFFF), 5 (below 0x1000000), else 6.
  ULONGLONG GetEncodedLength() const;

  // The value in decimal digits into out (der_integer_text.cpp): the bytes as a two's-complement
  // number ("-" in front of a negative one), or the small value without bytes. 0x21000001;
  // 0xE100FFFF with out empty when the text cannot be made.
  DWORD ToDecimalText(CqemString& out) const noexcept;

#ifndef QEM_CONNECTOR_BUILD
  // The content bytes as upper-case hex (a small value is encoded first).
  DWORD GetHex(CqemString& out);
#endif

  CqemString m_bytes;  // content bytes of a value that does not fit 32 bits
  DWORD m_dwValue = 0;
};
