// DER cursor over a byte string: offsets into the string, never a read past its end.
#pragma once

#include "platform/os/types.h"

class CqemString;

// A read position in a DER image held by a CqemString. Parsers build one on the stack, read an
// element (ReadNext, CqemString::ReadTlv), and step into it with a fresh cursor (SetToElement).
//
// All offsets count bytes from the start of the string. A read that fails (-1 at the end of the
// range, -2 for an element that runs past the limit) leaves the position where it was, so a
// parser stops cleanly at the end of a SEQUENCE.
class CqemDerCursor final {
 public:
  CqemDerCursor() { Init(); }
  ~CqemDerCursor() = default;
  CqemDerCursor(const CqemDerCursor&) = default;
  CqemDerCursor& operator=(const CqemDerCursor&) = default;

  // Zeroes element start, position, limit, the element fields and the flags; tag -1.
  void Init();

  // Copies every field except hasMore; nothing for itself.
  void CopyFrom(const CqemDerCursor& other);

  // Prepares this cursor to read inside the element last read by other: element start and
  // position become other's content offset minus this cursor's own header length (0 for a
  // fresh cursor), the limit becomes other's position (the element's end); tag, header length,
  // content offset and content length are copied. Nothing for itself.
  void SetToElement(const CqemDerCursor& other);

  // Makes this cursor span exactly the content of the element last read by other: element
  // start, position and content offset become other's content offset, the content length is
  // copied, the limit becomes other's position, tag and header length 0. Nothing for itself.
  void SetToContent(const CqemDerCursor& other);

#ifndef QEM_CONNECTOR_BUILD
  // Element start becomes the first byte of other's last element, position other's element
  // start, limit other's position; the element fields are copied. Nothing for itself.
  void AssignElement(const CqemDerCursor& other);
#endif

  // Widens the current element to include its header; the position moves to its first byte.
  void SpanWholeElement();

  // Reads the next element with a one-byte tag at the position. Returns the tag, -1 at the end
  // of the range, -2 when the header is cut off or the element runs past the limit (unless
  // lenient). Tags 0x00 and 0xFF have no length byte; the length byte 0x80 takes the rest of
  // the string; 0x81 to 0x84 are followed by 1 to 4 length bytes; any other byte is the length.
  LONG ReadNext(const CqemString& source);

  // Steps into the current element and reads its first inner element with ReadNext.
  LONG ReadInside(const CqemString& source);

  // The first byte of the element last read (content offset minus header length).
  DWORD GetElementOffset() const { return m_dwContentOffset - m_dwHeaderLength; }

  DWORD m_dwElementStart;   // where the enclosing range starts (set by the copy operations)
  DWORD m_dwPosition;       // offset of the next element to read
  DWORD m_dwLimit;          // end of the readable range; 0 = the end of the string
  LONG m_lTag;              // tag of the element last read; -1 after a failed read
  DWORD m_dwHeaderLength;   // tag bytes plus length bytes of the element last read
  DWORD m_dwContentOffset;  // offset of its content
  DWORD m_dwContentLength;  // length of its content as declared (a lenient read may pass the limit)
  BYTE m_bHasMore;          // 1 when the element last read ends before the limit
  BYTE m_bLenient;          // 1 = an element running past the limit is still accepted
};
