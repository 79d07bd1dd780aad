// DER cursor over a byte stream (file or memory), reading headers without loading contents.
#pragma once

#include "platform/os/types.h"

class CqemA1Input;
class CqemString;

// Walks DER (and BER with indefinite lengths) in a CqemA1Input. Offsets count from the start of
// the stream. Only the first tag byte is read as the tag (multi-byte tags are not assembled).
class CqemA1Cursor final {
 public:
  CqemA1Cursor() { Init(); }
  ~CqemA1Cursor() = default;
  CqemA1Cursor(const CqemA1Cursor&) = default;
  CqemA1Cursor& operator=(const CqemA1Cursor&) = default;

  // Zeroes every field and flag; tag -1.
  void Init();

  // Copies every field except the tag; nothing for itself.
  void CopyFrom(const CqemA1Cursor& other);

  // Resets the cursor to the stream's current offset (element start, position, content
  // offset). Returns the result of asking the stream for its offset.
  DWORD SetToStreamPosition(CqemA1Input& input);

  // Reads the element header at the position and moves past the element. Returns the tag byte;
  // -1 at the end of the range; 0 when the tag byte cannot be read; -2 for a header that cannot
  // be read completely, an end-of-contents marker 00 not followed by 00, or (unless lenient) an
  // element that runs past the limit. The length byte 0x80 sets m_bIndefinite and takes the
  // rest of the range behind the two header bytes; 00 00 is read as tag 0 with header 2.
  LONG ReadNext(CqemA1Input& input);

  // Moves the position to the current element's content.
  void StepInside();

  // StepInside, then ReadNext.
  LONG ReadInside(CqemA1Input& input);

  // Reads the current element with its header (GetTlv) or its content only (GetContent) into
  // out, clipped to the end of the stream. Returns the seek or read result.
  DWORD GetTlv(CqemA1Input& input, CqemString& out) const;
  DWORD GetContent(CqemA1Input& input, CqemString& out) const;

  // The first byte of the element last read.
  DWORD GetElementOffset() const { return m_dwContentOffset - m_dwHeaderLength; }

  DWORD m_dwElementStart;
  DWORD m_dwPosition;
  DWORD m_dwLimit;  // end of the readable range; 0 = the whole stream
  LONG m_lTag;      // -1 = none
  DWORD m_dwHeaderLength;
  DWORD m_dwContentOffset;
  DWORD m_dwContentLength;
  BYTE m_bHasMore;
  BYTE m_bLenient;
  BYTE m_bIndefinite;  // 1 when the element last read had the length byte 0x80
};
