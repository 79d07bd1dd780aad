// CqemString: the byte string of the signature side (text, binary data and DER images alike).
//
// Three fields: length, data, capacity. An owned string (capacity > 0) keeps a zero byte behind
// its last byte; a borrowed view (capacity -1) points into somebody else's memory, is never
// freed and never written through: members that modify a view first make it an owned copy.
// Memory comes from the C heap (malloc, realloc, free) so blocks can cross Adopt and Detach.
// Growth is exact (new length + 1), never doubled. Members report 1 or 0x21000001 for success.
#pragma once

#include "core/base/result_codes.h"
#include "platform/os/types.h"

class CqemDerCursor;
class CqemDerLength;

class CqemString {
 public:
  CqemString() noexcept { Init(); }
  CqemString(const CqemString& other);
  CqemString(CqemString&& other) noexcept;
  CqemString(const char* text);  // NOLINT(google-explicit-constructor): texts convert freely
  ~CqemString() { Free(); }
  CqemString& operator=(const CqemString& other) { return Assign(other); }
  CqemString& operator=(CqemString&& other) noexcept;

  // ---- storage and lifetime

  // Sets the default state (length 0, no data, capacity 0) without freeing anything.
  void Init() noexcept;
  // Frees owned storage (never a view's bytes), returns to the default state and returns the
  // old data pointer (only a view's pointer is still usable afterwards).
  BYTE* Free() noexcept;
  // Overwrites owned storage with zeros (its whole capacity) before freeing it: for PINs and
  // keys. A view is dropped untouched.
  void Wipe() noexcept;
  // Makes the string n bytes long with undefined contents and a zero byte at n. A view is
  // dropped first; a block with capacity > n is reused, else replaced by one of n + 1 bytes.
  // 1, or 0xE100FFFA (then without storage).
  [[nodiscard]] DWORD Allocate(DWORD n) noexcept;
  // Shortens an owned string to pos when pos < capacity; never grows, never touches a view.
  void SetLength(DWORD pos) noexcept;
  DWORD GetLength() const noexcept { return m_dwLength; }
  int IsEmpty() const noexcept { return m_dwLength == 0 ? 1 : 0; }
  // The data as text, or a static empty text when the length is 0; never null. A view is not
  // guaranteed to be zero-terminated: use GetLength with it.
  const char* GetText() const noexcept;
  // The bytes themselves (null without storage). Write through it only after Allocate.
  BYTE* GetData() noexcept { return m_pData; }
  const BYTE* GetData() const noexcept { return m_pData; }
  bool IsView() const noexcept { return m_lCapacity == kViewCapacity; }
  LONG GetCapacity() const noexcept { return m_lCapacity; }

  // ---- assignment and transfer

  // Copies the other's bytes (a view as source gives an owned copy); nothing for itself.
  CqemString& Assign(const CqemString& other);
  // Copies len bytes from src (len zero bytes when src is null). The Allocate result.
  [[nodiscard]] DWORD SetBytes(const void* src, DWORD len) noexcept;
  // SetBytes of the content of the element under the cursor, or of all of other without one.
  // 0xE100FFFC when the cursor's element does not lie inside other.
  DWORD AssignContent(const CqemString& other, const CqemDerCursor* cursor = nullptr) noexcept;
  // A null text frees the string; else a copy of the text.
  CqemString& SetText(const char* text) noexcept;
  // Sets the string to a BSTR converted to ANSI (UTF-8, measured) and frees the BSTR in every
  // case. 0x21000001; 0 (string empty) for an empty or unconvertible BSTR. Built with the
  // platform's automation library.
  DWORD SetFromBstr(OLECHAR* bstr) noexcept;
  // Frees this string and takes over other's fields (a view stays a view); other is left empty.
  void MoveFrom(CqemString& other) noexcept;
  // Takes ownership of a malloc block of len bytes. Flag bit 0 set: the block already holds
  // len + 1 bytes with the zero byte; clear: it is resized with realloc to len + 1. 0x21000001,
  // or 0xE100FFFA when realloc fails (the block is then freed and the string empty).
  [[nodiscard]] DWORD Adopt(void* block, DWORD len, DWORD flags) noexcept;
  // Hands out the bytes as a malloc block the caller frees (zero byte included). An owned
  // string gives its own block away and becomes a view of it; a view hands out a copy and
  // stays a view. Null (length 0) when the copy cannot be made.
  [[nodiscard]] BYTE* Detach(DWORD* len) noexcept;
  // Becomes a view of len bytes at data (empty for null data or len 0). Returns 1.
  DWORD SetView(const void* data, DWORD len) noexcept;
  // Becomes a view of len bytes of other's storage from offset; nothing for itself. 1, or
  // 0xE100FFFC (and empty) when the range does not lie inside other.
  DWORD SetViewAt(const CqemString& other, DWORD offset, DWORD len) noexcept;

  // ---- append (exact growth; a view is copied into owned storage first)

  // Appends a zero-terminated text; unchanged when memory runs out or the text is null.
  CqemString& Append(const char* text) noexcept;
  // Appends the other's bytes; nothing when other is empty or has no storage.
  CqemString& AppendString(const CqemString& other) noexcept;
  // 1, 0xE100FFF9 for a null src, 0xE100FFFA when memory runs out (string unchanged).
  [[nodiscard]] DWORD AppendBytes(const void* src, DWORD len) noexcept;
  // AppendBytes of the element content under the cursor, or of all of other.
  DWORD AppendContent(const CqemString& other, const CqemDerCursor* cursor = nullptr) noexcept;
  CqemString& AppendChar(char ch) noexcept;

  // ---- comparison and search (0x21000001 for true, 0 for false unless said otherwise)

  DWORD IsEqual(const CqemString& other) const noexcept;
  DWORD IsDifferent(const CqemString& other) const noexcept;
  DWORD IsEqualBytes(const void* data, DWORD len) const noexcept;
  // Equal to the text exactly; a null text gives 1 for an empty string, else 0.
  DWORD IsEqualText(const char* text) const noexcept;
  // -1, 0, 1: unsigned bytes over the shorter length, then the shorter first. A non-empty
  // string against an empty range gives -1.
  int Compare(const void* data, DWORD len) const noexcept;
  int CompareNoCase(const void* data, DWORD len) const;
  // Begins with the other's bytes; 0 when this string is empty or without storage, when other
  // is longer or has no storage.
  DWORD StartsWith(const CqemString& other) const noexcept;
  DWORD StartsWithBytes(const void* data, DWORD len) const noexcept;
  // Case-blind prefix and suffix tests; 0 for an empty string or a null text.
  DWORD StartsWithNoCase(const char* text) const noexcept;
  DWORD EndsWithNoCase(const char* text) const noexcept;
  // First occurrence of a zero-terminated pattern at or after offset (negative counts as 0);
  // like strstr the search ends at the first zero byte. -1 when absent, for a null pattern or
  // an offset at or past the end.
  LONG Find(const char* pattern, LONG offset = 0) const noexcept;
#ifndef QEM_CONNECTOR_BUILD
  // First occurrence of a byte pattern at or after offset, case-blind on request; -1 for a
  // null or empty pattern or when absent.
  LONG FindBytes(const void* data, DWORD len, LONG offset, bool noCase) const noexcept;
#endif
  // Last occurrence of a character (up to the first zero byte); -1 when absent or empty.
  LONG ReverseFind(char ch) const noexcept;

  // ---- substrings (clipped to the string; out may be this string). The Allocate result.

  DWORD Mid(CqemString& out, DWORD pos, DWORD len) const noexcept;
  DWORD MidFrom(CqemString& out, DWORD pos) const noexcept;
  DWORD Left(CqemString& out, DWORD len) const noexcept;
  DWORD Right(CqemString& out, DWORD len) const noexcept;

  // ---- editing (a view is made an owned copy first; the viewed bytes never change)

  // ASCII case conversion up to the first zero byte.
  void MakeUpper() noexcept;
  void MakeLower() noexcept;
  // Replaces every non-overlapping occurrence of pattern (up to the first zero byte) and
  // returns the count; 0 for an empty or null pattern, and 0 with the string unchanged when
  // memory runs out.
  LONG Replace(const char* pattern, const char* replacement) noexcept;
  LONG ReplaceChar(char from, char to) noexcept;
  // Removes trailing white space and returns the new length; a view is left alone.
  DWORD TrimRight() noexcept;
  // Removes leading white space; white space only gives the default state; a view is left alone.
  void TrimLeft() noexcept;
#ifndef QEM_CONNECTOR_BUILD
  // "text" becomes text when the string is longer than one byte and quoted at both ends.
  void Unquote() noexcept;
#endif
  // Puts the prefix in front of the text and behind every CR LF inside it; a CR LF at the very
  // end stays last. Returns 1.
  DWORD PrefixLines(const char* prefix) noexcept;
  // Makes the text usable as a file name (file_name_safe.cpp): each of
  // " * ? \ : / | > < and every byte from 0 to 31 becomes '_'; the length stays. 0x21000001, or
  // 0xE100FFFA (unchanged) when a view cannot be copied.
  DWORD MakeFileNameSafe() noexcept;

  // ---- conversions

  // The value as _ltoa writes it (radix 2..36, lower-case digits; radix 10 signed, other radixes
  // the 32-bit pattern), '0'-padded on the left to width (at most 32), also in front of a minus
  // sign. 1, 0xE100FFFA, or 0xE100FFFC for a bad radix.
  DWORD SetNumber(LONG value, int radix, int width) noexcept;
  // Hex text of the bytes (or of the element content under the cursor) into out: kind 1
  // "0x%02X," per byte, kind 2 "%02X", kind 3 "%02X ". Any other kind empties out and gives
  // 0xE100FFFC. The Allocate result for out.
  DWORD ToHex(int kind, CqemString& out, const CqemDerCursor* cursor = nullptr) const noexcept;
  // Parses hex text: kind 1 "0x%02X," groups (5 characters a byte, the last comma optional),
  // kind 2 digit pairs (an odd last digit ignored). A non-hex digit reads as 0. -1 for any other
  // kind (string unchanged), 0xE100FFFC for a null text, else the Allocate result.
  LONG FromHex(int kind, const char* text) noexcept;
  // Base64 (RFC 4648) of source's bytes, or of the element content under the cursor; with a
  // line length, "\r\n" after every line of at least that many characters and after the last
  // line. The Allocate result. source may be this string.
  DWORD Base64Encode(const CqemString& source, const CqemDerCursor* cursor = nullptr,
                     DWORD lineLength = 0) noexcept;
  // Bytes decoded from source's base64 text. CR and LF are skipped; an owned source loses them
  // in place (a view is never written). Missing padding is accepted; characters outside the
  // alphabet count as 0. The result of sizing this string (1 or 0xE100FFFA).
  DWORD Base64Decode(CqemString& source) noexcept;
  // URL form of the bytes into out: letters and digits kept, blank as '+', others "%XX".
  DWORD UrlEncode(CqemString& out) const noexcept;

  // ---- system and files ('\' and '/' both separate folders)

  // Full path of a loaded module (null: the program). 1, 0xE100FFFA or the last-error status.
  DWORD SetModuleFileName(HMODULE module) noexcept;
  // The same path cut behind its last separator (the separator stays).
  DWORD SetModuleDirectory(HMODULE module) noexcept;
  // Creates a new unique temporary file and holds its name. A prefix beginning with '\' or '/'
  // puts it in the folder this string holds (prefix without the separator); otherwise in the
  // temporary folder. 0x21000001 or the last-error status.
  DWORD SetTempFileName(const char* prefix) noexcept;
  // The current UTC time as DER text: flag bit 0 UTCTime "YYMMDDhhmmssZ", else GeneralizedTime
  // "YYYYMMDDhhmmssZ". The SetBytes result, or 0xE100FFFF without a time.
  DWORD SetCurrentTime(DWORD flags) noexcept;
  // Reads a file, or maxLength bytes (0: all) from offset, into the string. 1; 0xE100FFFC for a
  // null name; the last-error status when it cannot be opened; 0xE100FFFA without memory;
  // 0xE100FFFF when fewer bytes than expected were read. An empty file leaves the string as it
  // was; an offset at or past the end gives an empty string.
  DWORD LoadFile(const char* name, DWORD offset = 0, DWORD maxLength = 0) noexcept;
  // Writes the string, or the content of the element under the cursor, with the creation
  // disposition given (OPEN_EXISTING and OPEN_ALWAYS append). 0x21000001; 0xE100FFFC for a
  // null name or a cursor outside the string; the last-error status when the file cannot be
  // opened or the write fails.
  DWORD SaveFile(const char* name, DWORD disposition,
                 const CqemDerCursor* cursor = nullptr) const noexcept;
  // Writes all bytes to an open handle (nothing for an empty string). 1 or the last-error status.
  DWORD WriteToHandle(HANDLE handle, DWORD* written = nullptr) const noexcept;

  // ---- DER elements (string_der.cpp; the cursor is core/base/der_cursor.h)

  // Reads the element header at the cursor's position: tags of up to four bytes (high-tag-number
  // form), lengths 0x81 to 0x84, 0x80 for the rest of the string; any other length byte is the
  // length itself. Returns the tag; -1 at the end of the range or for the padding FF FF FF FF;
  // -2 when the header is cut off or the element runs past the limit and the cursor is not
  // lenient (the position then stays). Ends are computed in 64 bits.
  LONG ReadTlv(CqemDerCursor& cursor) const noexcept;
  // Moves to the content of the element last read and reads the first element inside it.
  LONG ReadTlvInside(CqemDerCursor& cursor) const noexcept;
  // Copies the content (GetTlvContent) or the whole element (GetTlv) under the cursor into out,
  // clipped to the cursor's limit and to this string; 0 when skip is set, else the SetBytes
  // result. out may be this string.
  DWORD GetTlvContent(CqemString& out, const CqemDerCursor& cursor,
                      BOOL skip = FALSE) const noexcept;
  DWORD GetTlv(CqemString& out, const CqemDerCursor& cursor, BOOL skip = FALSE) const noexcept;
  // Makes this string a view of the content (or of the whole element) under the cursor in
  // source, of all of source without a cursor; clipped like the copies. Nothing when source is
  // this string. Returns 1.
  DWORD SetViewOfContent(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;
  DWORD SetViewOfTlv(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;
  // 1 for the tags 0x30, 0x31 and 0xA0 to 0xA6, else 0.
  static int IsConstructedTag(LONG tag) noexcept;
  // The string's length as a DER length. Returns 1.
  DWORD GetDerLength(CqemDerLength& out) const noexcept;
  // out := a DER element with the one-byte tag around this string's bytes (a BIT STRING, tag 3,
  // gets the unused-bit byte 0 in front). The Allocate result. out may be this string.
  DWORD WrapTlv(BYTE tag, CqemString& out) const noexcept;

  // ---- text edits of the download support (string_edit.cpp)

  // out := this text with every "%" and the two hexadecimal digits after it turned into one
  // byte. 0x21000001; 0xE100FFFC (out unchanged) when a "%" lacks two hexadecimal digits;
  // 0xE100FFFA without memory. out may be this string.
  DWORD PercentDecode(CqemString& out) const noexcept;
  // Removes the bytes from position from up to (not including) to, both clipped to the length;
  // the string stays zero-terminated. A view is made an owned copy first.
  void Erase(DWORD from, DWORD to) noexcept;

 private:
  static constexpr LONG kViewCapacity = -1;

  // Turns a view into an owned copy with room for extra more bytes. 1 or 0xE100FFFA.
  DWORD MakeOwned(DWORD extra) noexcept;
  // Appends len bytes from src with exact growth; src may point into this string.
  DWORD AppendRange(const BYTE* src, DWORD len) noexcept;

  DWORD m_dwLength;
  BYTE* m_pData;
  LONG m_lCapacity;
};

// A new string holding a's bytes followed by b's.
CqemString CqemStringConcat(const CqemString& a, const CqemString& b);

// Free comparisons forwarding to IsEqualText; the "differs" forms give 1 or 0.
DWORD CqemStringEqualsText(const CqemString& string, const char* text) noexcept;
DWORD CqemStringTextEquals(const char* text, const CqemString& string) noexcept;
DWORD CqemStringDiffersText(const CqemString& string, const char* text) noexcept;
DWORD CqemStringTextDiffers(const char* text, const CqemString& string) noexcept;

// Index of a character in the base64 alphabet of RFC 4648, -1 for any other character.
int CqemBase64Value(char ch) noexcept;
