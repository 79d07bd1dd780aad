// CqemString: storage, assignment, append, comparison, editing and text conversions.
#include "core/base/byte_string.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/base/internal/element_range.h"
#include "platform/os/ascii_case.h"

namespace {

// Capacity is signed 32-bit and holds length + 1.
constexpr DWORD kMaxLength = 0x7FFFFFFEu;
// GetText returns this for a string without content, so its callers get a terminated text and no
// null pointer. It also stands in for a null prefix or replacement.
constexpr char kEmptyText[] = "";

// Takes 64 bits so that callers can add or multiply 32-bit lengths first and test the true sum,
// not a wrapped one.
bool Fits(std::uint64_t length) { return length <= kMaxLength; }

unsigned char Lower(unsigned char ch) { return static_cast<unsigned char>(platform::LowerAscii(static_cast<char>(ch))); }

// The length of the text part of a byte range: up to its first zero byte (what strstr, strrchr
// and _strupr see), never past the range.
DWORD TextLength(const BYTE* data, DWORD length) {
  // memchr must not be given a null pointer, even with length 0.
  if (!data) return 0;
  const void* zero = std::memchr(data, 0, length);
  return zero ? static_cast<DWORD>(static_cast<const BYTE*>(zero) - data) : length;
}

// The cast matters: isxdigit is undefined for a negative char, which bytes from 0x80 up can be.
bool IsHexDigit(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Up to two hex digits from text (as "%02X" reads them); 0 when the first is not a digit.
BYTE ReadHexByte(const char* text) {
  int value = 0;
  // The terminating zero is no hex digit, so the loop can't run past the end of the text. "1f"
  // gives 1, then 1 * 16 + 15 = 31; "7G" stops after one digit and gives 7.
  for (int i = 0; i < 2 && IsHexDigit(text[i]); ++i) value = value * 16 + HexValue(text[i]);
  return static_cast<BYTE>(value);
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64Alphabet, built at compile time. It has an entry for every unsigned char
// value, so a lookup needs no range check: 'A' gives 0, '/' gives 63, and '=' gives -1 like other
// characters outside the alphabet.
struct Base64Table {
  signed char value[256];
  constexpr Base64Table() : value{} {
    // The fill can't be 0, because 0 is the value of 'A'.
    for (auto& v : value) v = -1;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
  }
};
constexpr Base64Table kBase64Table;

// Six bits of a base64 character; characters outside the alphabet count as 0.
unsigned Bits(char ch) {
  const int v = kBase64Table.value[static_cast<unsigned char>(ch)];
  return v < 0 ? 0u : static_cast<unsigned>(v);
}

}  // namespace

// ---------------------------------------------------------------- storage and lifetime

CqemString::CqemString(const CqemString& other) {
  // Assign looks at the pointer and capacity to decide whether a block can be reused or freed, so
  // they must be in the empty state first. If memory runs out, the copy is left empty.
  Init();
  Assign(other);
}

CqemString::CqemString(CqemString&& other) noexcept {
  Init();
  MoveFrom(other);
}

CqemString::CqemString(const char* text) {
  Init();
  SetText(text);
}

CqemString& CqemString::operator=(CqemString&& other) noexcept {
  MoveFrom(other);
  return *this;
}

// Forgets the storage without freeing it, so an owned block must have been freed or handed on
// before. The capacity tells who owns the bytes: above 0 the string does, otherwise it is a view
// or has no storage.
void CqemString::Init() noexcept {
  m_dwLength = 0;
  m_pData = nullptr;
  m_lCapacity = 0;
}

// Only an owned block goes back to the heap; a view is just dropped. The returned old pointer must
// not be read or freed after an owned block was released.
BYTE* CqemString::Free() noexcept {
  BYTE* old = m_pData;
  if (m_pData && m_lCapacity > 0) std::free(m_pData);
  Init();
  return old;
}

void CqemString::Wipe() noexcept {
  if (m_pData && m_lCapacity > 0) {
    // The volatile pointer keeps the compiler from dropping these writes as useless just before
    // the free. The loop covers the whole capacity, not the length, as a shortened string can
    // still hold older bytes behind its end.
    volatile BYTE* p = m_pData;
    for (LONG i = 0; i < m_lCapacity; ++i) p[i] = 0;
  }
  Free();
}

// Gives the string length n and a terminator behind it, but does not set the bytes in between:
// they are leftovers or uninitialised until the caller writes them. On failure the string is
// empty.
DWORD CqemString::Allocate(DWORD n) noexcept {
  // A view (or a string without storage) is dropped without touching its bytes, so a following
  // write never reaches the viewed memory.
  if (m_lCapacity <= 0 || !m_pData) Init();
  // Strictly below the capacity, to leave room for the terminator. A block of capacity 11 is
  // reused for n = 10 but replaced for n = 11. A reused block keeps its larger capacity.
  if (m_pData && n < static_cast<DWORD>(m_lCapacity)) {
    m_dwLength = n;
    m_pData[n] = 0;
    return 1;
  }
  // The old content is not carried over to the new block; growing with content is the work of
  // AppendRange.
  Free();
  if (!Fits(n)) return QEM_E_MEMORY;
  auto* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(n) + 1));
  if (!block) return QEM_E_MEMORY;
  m_pData = block;
  m_lCapacity = static_cast<LONG>(n + 1);
  m_dwLength = n;
  block[n] = 0;
  return 1;
}

void CqemString::SetLength(DWORD pos) noexcept {
  // A position outside the block is ignored without a sign to the caller. The length may also grow
  // here, up to capacity - 1, which exposes whatever bytes the block holds there.
  if (!m_pData || m_lCapacity <= 0 || pos >= static_cast<DWORD>(m_lCapacity)) return;
  m_dwLength = pos;
  m_pData[pos] = 0;
}

const char* CqemString::GetText() const noexcept {
  // A view is handed out as it is, so a zero byte follows its text only when the viewed memory has
  // one there.
  return m_dwLength != 0 && m_pData ? reinterpret_cast<const char*>(m_pData) : kEmptyText;
}

// Turns a view into an owned copy before the bytes are edited, with room for extra more bytes. The
// viewed memory is neither written nor freed. On failure the string is still the same view, so
// callers can give up without loss.
DWORD CqemString::MakeOwned(DWORD extra) noexcept {
  if (!IsView()) return 1;
  const std::uint64_t size = std::uint64_t{m_dwLength} + extra;
  if (!Fits(size)) return QEM_E_MEMORY;
  auto* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (!block) return QEM_E_MEMORY;
  if (m_dwLength) std::memcpy(block, m_pData, m_dwLength);
  block[m_dwLength] = 0;
  m_pData = block;
  m_lCapacity = static_cast<LONG>(size + 1);
  return 1;
}

// ---------------------------------------------------------------- assignment and transfer

CqemString& CqemString::Assign(const CqemString& other) {
  // The result is dropped: after a failed allocation this string is empty, and the caller has to
  // compare lengths to notice.
  if (&other != this) (void)SetBytes(other.m_pData, other.m_dwLength);
  return *this;
}

DWORD CqemString::SetBytes(const void* src, DWORD len) noexcept {
  // A source behind the start of this string's own block moves down before the terminator is
  // written at len, which may be a source byte not yet moved (Mid of the string into itself).
  const auto* from = static_cast<const BYTE*>(src);
  // Taking "cdef" out of "abcdef" into itself has from at offset 2 and len 4. Allocate would first
  // write the terminator at offset 4, over the 'e' still to be moved; here the four bytes move
  // first. A source at offset 0 needs no such care, as its terminator falls behind it.
  if (from && len > 0 && m_pData && m_lCapacity > 0 && len < static_cast<DWORD>(m_lCapacity) &&
      from > m_pData && from < m_pData + m_lCapacity) {
    std::memmove(m_pData, from, len);
    m_dwLength = len;
    m_pData[len] = 0;
    return 1;
  }
  // src may lie inside this string's own block: Allocate then reuses the block (len is below
  // its capacity) or drops a view without freeing it, so src stays readable.
  const DWORD rc = Allocate(len);
  if (CqemSucceeded(rc) && len > 0) {
    // A null source with a length asks for that many zero bytes.
    if (src)
      std::memmove(m_pData, src, len);
    else
      std::memset(m_pData, 0, len);
  }
  return rc;
}

DWORD CqemString::AssignContent(const CqemString& other, const CqemDerCursor* cursor) noexcept {
  qem::ElementRange range;
  // Returns before anything is changed, so the string keeps its old content when no element is
  // found.
  if (!qem::FindElementContent(other, cursor, range)) return QEM_E_INVALID_PARAMETER;
  if (&other == this) {
    // The element is copied aside and then taken over, so a failed copy leaves the string as it
    // was.
    CqemString copy;
    const DWORD rc = copy.SetBytes(other.m_pData + range.offset, range.length);
    if (CqemSucceeded(rc)) MoveFrom(copy);
    return rc;
  }
  // An empty element is passed as a null pointer, since other may have no storage to add an offset
  // to.
  return SetBytes(range.length ? other.m_pData + range.offset : nullptr, range.length);
}

// Takes the bytes up to the first zero. A null, overlong or unallocatable text leaves the string
// empty, and the caller gets no result code for it.
CqemString& CqemString::SetText(const char* text) noexcept {
  if (!text) {
    Free();
    return *this;
  }
  const std::size_t length = std::strlen(text);
  if (!Fits(length)) {
    Free();
    return *this;
  }
  (void)SetBytes(text, static_cast<DWORD>(length));
  return *this;
}

void CqemString::MoveFrom(CqemString& other) noexcept {
  // Without this check Free would release the very block that is to be moved.
  if (&other == this) return;
  Free();
  m_dwLength = other.m_dwLength;
  m_pData = other.m_pData;
  m_lCapacity = other.m_lCapacity;
  // Init and not Free, because the block now belongs to this string. A view moves as a view and
  // still depends on the memory it points to.
  other.Init();
}

// Takes over a block from malloc, and frees it on failure too, so the caller must not touch it
// after the call. With bit 0 of flags the block must already hold len + 1 bytes including the
// terminator, as nothing is written to it. The block must not be this string's own, which is freed
// first.
DWORD CqemString::Adopt(void* block, DWORD len, DWORD flags) noexcept {
  Free();
  if (!Fits(len)) {
    std::free(block);
    return QEM_E_MEMORY;
  }
  auto* bytes = static_cast<BYTE*>(block);
  if (!(flags & 1)) {
    auto* grown = static_cast<BYTE*>(std::realloc(block, static_cast<std::size_t>(len) + 1));
    if (!grown) {
      // A failed realloc leaves the old block alive, so it has to be freed here.
      std::free(block);
      return QEM_E_MEMORY;
    }
    bytes = grown;
    bytes[len] = 0;
  }
  if (!bytes) return QEM_E_MEMORY;
  m_pData = bytes;
  m_dwLength = len;
  m_lCapacity = static_cast<LONG>(len + 1);
  return QEM_S_OK;
}

// The caller gets a block to release with free. An owned block is handed over without copying, and
// the string stays readable only until the caller frees it.
BYTE* CqemString::Detach(DWORD* len) noexcept {
  if (m_lCapacity > 0 && m_pData) {
    // The caller now owns the block; the string keeps reading it as a view.
    m_lCapacity = kViewCapacity;
    if (len) *len = m_dwLength;
    return m_pData;
  }
  // A view or an empty string has no block to give away, so a copy is made. Even an empty string
  // yields one byte holding the terminator, so null means that memory ran out.
  auto* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(m_dwLength) + 1));
  if (!block) {
    if (len) *len = 0;
    return nullptr;
  }
  if (m_dwLength) std::memcpy(block, m_pData, m_dwLength);
  block[m_dwLength] = 0;
  if (len) *len = m_dwLength;
  return block;
}

// Nothing is copied: the memory must stay valid and unchanged in place for as long as the view is
// used. It must not lie in this string's own block, which is freed first.
DWORD CqemString::SetView(const void* data, DWORD len) noexcept {
  Free();
  // Empty input leaves the string without storage instead of making a view of length 0.
  if (data && len) {
    m_pData = static_cast<BYTE*>(const_cast<void*>(data));  // never written: see MakeOwned
    m_dwLength = len;
    m_lCapacity = kViewCapacity;
  }
  return 1;
}

// The view points into other's storage and dangles once other is freed, reallocated or destroyed.
// A request on the string itself changes nothing.
DWORD CqemString::SetViewAt(const CqemString& other, DWORD offset, DWORD len) noexcept {
  if (&other == this) return 1;
  // Added in 64 bits: offset 0xFFFFFFFF with len 2 would wrap to 1 in 32 bits and pass the test.
  if (std::uint64_t{offset} + len > other.m_dwLength) {
    Free();
    return QEM_E_INVALID_PARAMETER;
  }
  return SetView(other.m_pData ? other.m_pData + offset : nullptr, len);
}

// ---------------------------------------------------------------- append

DWORD CqemString::AppendRange(const BYTE* src, DWORD len) noexcept {
  const std::uint64_t newLength = std::uint64_t{m_dwLength} + len;
  if (!Fits(newLength)) return QEM_E_MEMORY;
  // With "abc" in a block of capacity 6, adding "de" gives length 5 and stays in place; adding
  // "def" gives 6, which leaves no room for the terminator and needs a new block.
  if (m_pData && m_lCapacity > 0 && newLength < static_cast<std::uint64_t>(m_lCapacity)) {
    if (len) std::memmove(m_pData + m_dwLength, src, len);
    m_dwLength = static_cast<DWORD>(newLength);
    m_pData[m_dwLength] = 0;
    return 1;
  }
  // A new block of exactly the new length + 1; the old one (never a view's) is freed last, as
  // src may point into it.
  auto* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(newLength) + 1));
  if (!block) return QEM_E_MEMORY;
  if (m_dwLength) std::memcpy(block, m_pData, m_dwLength);
  if (len) std::memcpy(block + m_dwLength, src, len);
  block[newLength] = 0;
  if (m_pData && m_lCapacity > 0) std::free(m_pData);
  m_pData = block;
  m_dwLength = static_cast<DWORD>(newLength);
  // No spare room is kept, so the next non-empty append copies everything again. Where the final
  // size is known, allocating once is cheaper than many small appends.
  m_lCapacity = static_cast<LONG>(newLength + 1);
  return 1;
}

// A null text adds nothing. When the result would be too long or memory runs out, the string keeps
// its old content and the caller isn't told.
CqemString& CqemString::Append(const char* text) noexcept {
  if (!text) return *this;
  const std::size_t length = std::strlen(text);
  if (Fits(length))
    (void)AppendRange(reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(length));
  return *this;
}

// other may be this string: its pointer and length are passed by value, and AppendRange frees an
// old block only after copying from it.
CqemString& CqemString::AppendString(const CqemString& other) noexcept {
  if (other.m_dwLength == 0 || !other.m_pData) return *this;
  (void)AppendRange(other.m_pData, other.m_dwLength);
  return *this;
}

DWORD CqemString::AppendBytes(const void* src, DWORD len) noexcept {
  // Null is refused even with length 0, which is why AppendContent returns before this call for an
  // empty element.
  if (!src) return QEM_E_NULL_POINTER;
  return AppendRange(static_cast<const BYTE*>(src), len);
}

DWORD CqemString::AppendContent(const CqemString& other, const CqemDerCursor* cursor) noexcept {
  qem::ElementRange range;
  if (!qem::FindElementContent(other, cursor, range)) return QEM_E_INVALID_PARAMETER;
  if (range.length == 0) return 1;
  return AppendBytes(other.m_pData + range.offset, range.length);
}

// Unlike Append, this can add a zero byte, as the length is given and not measured.
CqemString& CqemString::AppendChar(char ch) noexcept {
  (void)AppendRange(reinterpret_cast<const BYTE*>(&ch), 1);
  return *this;
}

CqemString CqemStringConcat(const CqemString& a, const CqemString& b) {
  CqemString result(a);
  result.AppendString(b);
  return result;
}

// ---------------------------------------------------------------- comparison and search

DWORD CqemString::IsEqual(const CqemString& other) const noexcept {
  return IsEqualBytes(other.m_pData, other.m_dwLength);
}

DWORD CqemString::IsDifferent(const CqemString& other) const noexcept {
  return IsEqual(other) ? 0 : QEM_S_OK;
}

DWORD CqemString::IsEqualBytes(const void* data, DWORD len) const noexcept {
  if (len != m_dwLength) return 0;
  // Two empty strings are equal whatever their pointers are, and memcmp is not reached with a null
  // one.
  if (len == 0) return QEM_S_OK;
  if (!data || !m_pData) return 0;
  return std::memcmp(m_pData, data, len) == 0 ? QEM_S_OK : 0;
}

DWORD CqemString::IsEqualText(const char* text) const noexcept {
  // A null text counts as empty. Equality is answered here with 1 and below with QEM_S_OK, so
  // callers should not compare the answer with one fixed value.
  if (!text) return m_dwLength == 0 ? 1 : 0;
  const std::size_t length = std::strlen(text);
  // strlen stops at a zero byte, so content with a zero inside can't equal any text: the four
  // bytes "ab", zero, "c" have length 4, while the text "ab" has 2.
  if (length != m_dwLength) return 0;
  return length == 0 || std::memcmp(m_pData, text, length) == 0 ? QEM_S_OK : 0;
}

DWORD CqemStringEqualsText(const CqemString& string, const char* text) noexcept {
  return string.IsEqualText(text);
}
DWORD CqemStringTextEquals(const char* text, const CqemString& string) noexcept {
  return string.IsEqualText(text);
}
DWORD CqemStringDiffersText(const CqemString& string, const char* text) noexcept {
  return string.IsEqualText(text) ? 0 : 1;
}
DWORD CqemStringTextDiffers(const char* text, const CqemString& string) noexcept {
  return string.IsEqualText(text) ? 0 : 1;
}

int CqemString::Compare(const void* data, DWORD len) const noexcept {
  if (!data) len = 0;
  // Against an empty argument a filled string gives -1, and an empty string against a filled
  // argument gives -1 too. The result is therefore no sort order where empty strings can occur.
  if (len == 0) return m_dwLength == 0 ? 0 : -1;  // as the callers expect, see the header
  if (m_dwLength == 0) return -1;
  // The common part decides first, by unsigned byte values; only when it is equal does the length
  // count. "b" against "abc" gives 1, "ab" against "abc" gives -1.
  const DWORD common = std::min(m_dwLength, len);
  const int rc = std::memcmp(m_pData, data, common);
  // memcmp promises only the sign of its result, while callers of this method get exactly -1, 0 or
  // 1.
  if (rc != 0) return rc < 0 ? -1 : 1;
  if (m_dwLength == len) return 0;
  return m_dwLength < len ? -1 : 1;
}

// Compares lower-case copies, so neither side is changed. MakeLower stops at the first zero byte,
// so bytes behind it are still compared with their case.
int CqemString::CompareNoCase(const void* data, DWORD len) const {
  CqemString mine(*this);
  mine.MakeLower();
  CqemString theirs;
  if (data && len) {
    // An empty right side would give a wrong answer, so lack of memory is thrown; this is why the
    // method is not noexcept.
    if (!CqemSucceeded(theirs.SetBytes(data, len))) throw std::bad_alloc();
    theirs.MakeLower();
  }
  return mine.Compare(theirs.m_pData, theirs.m_dwLength);
}

DWORD CqemString::StartsWith(const CqemString& other) const noexcept {
  if (m_dwLength == 0 || !m_pData || !other.m_pData || other.m_dwLength > m_dwLength) return 0;
  return std::memcmp(m_pData, other.m_pData, other.m_dwLength) == 0 ? QEM_S_OK : 0;
}

DWORD CqemString::StartsWithBytes(const void* data, DWORD len) const noexcept {
  if (m_dwLength == 0 || !m_pData || !data || len > m_dwLength) return 0;
  return std::memcmp(m_pData, data, len) == 0 ? QEM_S_OK : 0;
}

// An empty text matches any string that has content, as the loop then has nothing to compare, but
// an empty string matches no text, not even an empty one.
DWORD CqemString::StartsWithNoCase(const char* text) const noexcept {
  if (m_dwLength == 0 || !m_pData || !text) return 0;
  const std::size_t length = std::strlen(text);
  if (length > m_dwLength) return 0;
  for (std::size_t i = 0; i < length; ++i)
    if (Lower(m_pData[i]) != Lower(static_cast<unsigned char>(text[i]))) return 0;
  return QEM_S_OK;
}

DWORD CqemString::EndsWithNoCase(const char* text) const noexcept {
  if (m_dwLength == 0 || !m_pData || !text) return 0;
  const std::size_t length = std::strlen(text);
  if (length > m_dwLength) return 0;
  // For "Report.P7S" and ".p7s" the tail starts at 10 - 4 = 6; the length check above keeps this
  // difference from going below 0.
  const BYTE* tail = m_pData + (m_dwLength - length);
  for (std::size_t i = 0; i < length; ++i)
    if (Lower(tail[i]) != Lower(static_cast<unsigned char>(text[i]))) return 0;
  return QEM_S_OK;
}

// The result counts from the start of the string, not from offset. A negative offset means 0, and
// an empty pattern is found at the offset itself.
LONG CqemString::Find(const char* pattern, LONG offset) const noexcept {
  if (!pattern || !m_pData) return -1;
  const DWORD start = offset < 0 ? 0 : static_cast<DWORD>(offset);
  if (start >= m_dwLength) return -1;
  // The search ends at the first zero byte behind the offset, not the first in the string. In
  // "ab", zero, "cd" the text "cd" is not found from offset 0, but from offset 3 it is found at 3.
  const DWORD end = start + TextLength(m_pData + start, m_dwLength - start);
  const std::string_view haystack(reinterpret_cast<const char*>(m_pData), end);
  const std::size_t at = haystack.find(pattern, start);
  return at == std::string_view::npos ? -1 : static_cast<LONG>(at);
}

#ifndef QEM_CONNECTOR_BUILD
// Searches the whole length, zero bytes included, where Find stops at one.
LONG CqemString::FindBytes(const void* data, DWORD len, LONG offset, bool noCase) const noexcept {
  if (!data || len == 0 || !m_pData) return -1;
  const auto* pattern = static_cast<const BYTE*>(data);
  const DWORD start = offset < 0 ? 0 : static_cast<DWORD>(offset);
  // The second test also guards the loop bound: with len no larger than the rest, m_dwLength - len
  // can't wrap. For length 5 and len 2 the last position tried is 3.
  if (start >= m_dwLength || len > m_dwLength - start) return -1;
  for (DWORD at = start; at <= m_dwLength - len; ++at) {
    DWORD i = 0;
    if (noCase)
      while (i < len && Lower(m_pData[at + i]) == Lower(pattern[i])) ++i;
    else
      while (i < len && m_pData[at + i] == pattern[i]) ++i;
    if (i == len) return static_cast<LONG>(at);
  }
  return -1;
}
#endif

LONG CqemString::ReverseFind(char ch) const noexcept {
  if (m_dwLength == 0 || !m_pData) return -1;
  const DWORD end = TextLength(m_pData, m_dwLength);
  // A search for the zero character finds the terminator, as strrchr does: in an owned "abc" the
  // answer is 3. A view without a zero in its range has no terminator it may count on, so the
  // answer is -1.
  if (ch == 0) return end < m_dwLength || !IsView() ? static_cast<LONG>(end) : -1;
  // The counter runs one above the index, because an unsigned index could not go below 0 to end
  // the loop.
  for (DWORD i = end; i > 0; --i)
    if (m_pData[i - 1] == static_cast<BYTE>(ch)) return static_cast<LONG>(i - 1);
  return -1;
}

// ---------------------------------------------------------------- substrings

DWORD CqemString::Mid(CqemString& out, DWORD pos, DWORD len) const noexcept {
  // The position is clipped first so that the subtraction for the length can't wrap. From
  // "abcdef", position 4 with length 10 gives "ef", and position 9 gives an empty string.
  pos = std::min(pos, m_dwLength);
  len = std::min(len, m_dwLength - pos);
  // SetBytes copes with a source inside out's own storage, so out may be this string.
  return out.SetBytes(len ? m_pData + pos : nullptr, len);
}

DWORD CqemString::MidFrom(CqemString& out, DWORD pos) const noexcept {
  return Mid(out, pos, m_dwLength);
}

DWORD CqemString::Left(CqemString& out, DWORD len) const noexcept { return Mid(out, 0, len); }

DWORD CqemString::Right(CqemString& out, DWORD len) const noexcept {
  // Clipped before the subtraction below, so asking for more than there is gives the whole string.
  len = std::min(len, m_dwLength);
  return Mid(out, m_dwLength - len, len);
}

// ---------------------------------------------------------------- editing

void CqemString::MakeUpper() noexcept {
  // A view is copied first, as the viewed memory must not be written. If that copy fails the text
  // keeps its case.
  if (m_dwLength == 0 || !CqemSucceeded(MakeOwned(0))) return;
  const DWORD end = TextLength(m_pData, m_dwLength);
  for (DWORD i = 0; i < end; ++i) m_pData[i] = static_cast<BYTE>(platform::UpperAscii(static_cast<char>(m_pData[i])));
}

void CqemString::MakeLower() noexcept {
  if (m_dwLength == 0 || !CqemSucceeded(MakeOwned(0))) return;
  const DWORD end = TextLength(m_pData, m_dwLength);
  for (DWORD i = 0; i < end; ++i) m_pData[i] = Lower(m_pData[i]);
}

// Works in two passes: the first counts the matches, which gives the exact size, and the second
// builds the result. Returns the number of replacements; 0 also stands for a failure, with the
// text unchanged.
LONG CqemString::Replace(const char* pattern, const char* replacement) noexcept {
  if (!pattern || !*pattern || m_dwLength == 0 || !m_pData) return 0;
  if (!replacement) replacement = kEmptyText;
  if (!CqemSucceeded(MakeOwned(0))) return 0;
  const std::string_view text(reinterpret_cast<const char*>(m_pData),
                              TextLength(m_pData, m_dwLength));
  const std::string_view from(pattern);
  const std::string_view to(replacement);
  LONG count = 0;
  // Matches don't overlap, as the search goes on behind each one: "aa" is found once in "aaa".
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, at + from.size()))
    ++count;
  if (count == 0) return 0;
  // Signed, because a shorter replacement shrinks the string. Replacing "-" by "::" in "a-b-c"
  // gives 5 + 2 * (2 - 1) = 7.
  const std::int64_t newLength =
      std::int64_t{m_dwLength} + std::int64_t{count} * (static_cast<std::int64_t>(to.size()) -
                                                        static_cast<std::int64_t>(from.size()));
  if (newLength < 0 || !Fits(static_cast<std::uint64_t>(newLength))) return 0;
  if (newLength == 0) {
    Free();
    return count;
  }
  // The result is built aside because the text being searched, and possibly the pattern or
  // replacement too, lies in the current block, which must stay intact until the last copy.
  auto* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(newLength) + 1));
  if (!block) return 0;
  BYTE* out = block;
  std::size_t done = 0;
  // done is the source position behind the last match. The search must meet the same matches as
  // the counting pass above, since the block has room for exactly those.
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
    std::memcpy(out, m_pData + done, at - done);
    out += at - done;
    std::memcpy(out, to.data(), to.size());
    out += to.size();
    done = at + from.size();
  }
  std::memcpy(out, m_pData + done, m_dwLength - done);  // the rest, bytes behind a zero included
  block[newLength] = 0;
  // The old block is kept when the result fits, so the string doesn't lose spare capacity.
  if (static_cast<std::uint64_t>(newLength) < static_cast<std::uint64_t>(m_lCapacity)) {
    std::memcpy(m_pData, block, static_cast<std::size_t>(newLength) + 1);
    std::free(block);
  } else {
    std::free(m_pData);
    m_pData = block;
    m_lCapacity = static_cast<LONG>(newLength + 1);
  }
  m_dwLength = static_cast<DWORD>(newLength);
  return count;
}

// Looks at every byte of the length, also behind a zero, unlike Replace. Counting comes first so
// that a view without a match stays a view and nothing is copied.
LONG CqemString::ReplaceChar(char from, char to) noexcept {
  if (m_dwLength == 0 || !m_pData) return 0;
  LONG count = 0;
  for (DWORD i = 0; i < m_dwLength; ++i)
    if (m_pData[i] == static_cast<BYTE>(from)) ++count;
  if (count == 0 || from == to) return count;
  // When the view can't be copied nothing is replaced, and the answer is 0 although matches were
  // counted.
  if (!CqemSucceeded(MakeOwned(0))) return 0;
  for (DWORD i = 0; i < m_dwLength; ++i)
    if (m_pData[i] == static_cast<BYTE>(from)) m_pData[i] = static_cast<BYTE>(to);
  return count;
}

DWORD CqemString::TrimRight() noexcept {
  // Views are left as they are, with their whitespace, because trimming writes a zero over each
  // byte it drops.
  if (m_dwLength == 0 || !m_pData || m_lCapacity <= 0) return m_dwLength;
  while (m_dwLength > 0 && std::isspace(m_pData[m_dwLength - 1])) m_pData[--m_dwLength] = 0;
  return m_dwLength;
}

void CqemString::TrimLeft() noexcept {
  if (m_dwLength == 0 || !m_pData || m_lCapacity <= 0) return;
  DWORD count = 0;
  while (count < m_dwLength && std::isspace(m_pData[count])) ++count;
  // Only whitespace was found, so nothing would remain to copy.
  if (count == m_dwLength) {
    Free();
    return;
  }
  if (count == 0) return;
  // The rest goes to a block of its own that then replaces the old one; if memory runs out, the
  // leading whitespace stays.
  CqemString rest;
  if (CqemSucceeded(rest.SetBytes(m_pData + count, m_dwLength - count))) MoveFrom(rest);
}

#ifndef QEM_CONNECTOR_BUILD
void CqemString::Unquote() noexcept {
  // A lone quote character is not a pair, so at least two bytes are needed; a string of just two
  // quotes becomes empty.
  if (m_dwLength <= 1 || m_pData[0] != '"' || m_pData[m_dwLength - 1] != '"') return;
  CqemString inner;
  if (CqemSucceeded(inner.SetBytes(m_pData + 1, m_dwLength - 2))) MoveFrom(inner);
}
#endif

// With prefix "> " the text "a", CR LF, "b", CR LF becomes "> a", CR LF, "> b", CR LF. An empty
// string becomes the prefix alone.
DWORD CqemString::PrefixLines(const char* prefix) noexcept {
  if (!prefix) prefix = kEmptyText;
  CqemString lineStart("\r\n");
  lineStart.Append(prefix);
  CqemString body;
  // A final line end is set aside and put back later; otherwise Replace would add a prefix behind
  // it, for a line that isn't there.
  const bool endsWithLineEnd =
      m_dwLength >= 2 && m_pData[m_dwLength - 2] == '\r' && m_pData[m_dwLength - 1] == '\n';
  (void)Left(body, endsWithLineEnd ? m_dwLength - 2 : m_dwLength);
  body.Replace("\r\n", lineStart.GetText());
  CqemString result(prefix);
  result.AppendString(body);
  if (endsWithLineEnd) result.Append("\r\n");
  MoveFrom(result);
  return 1;
}

// ---------------------------------------------------------------- conversions

DWORD CqemString::SetNumber(LONG value, int radix, int width) noexcept {
  if (radix < 2 || radix > 36) return QEM_E_INVALID_PARAMETER;
  // At most 32 characters are asked for, and radix 2 needs at most 32 digits, so the buffer of 40
  // holds any number with its sign.
  width = std::clamp(width, 0, 32);
  char digits[40];
  int n = 0;
  // Only radix 10 has a sign: -1 in radix 16 gives "ffffffff". The negation below is unsigned, so
  // the smallest LONG doesn't overflow.
  const bool negative = radix == 10 && value < 0;
  // _ltoa writes other radixes from the unsigned 32-bit pattern.
  std::uint32_t rest =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Runs at least once, so 0 gives "0". The digits come out lowest first and are turned round when
  // copied.
  do {
    digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[rest % static_cast<unsigned>(radix)];
    rest /= static_cast<unsigned>(radix);
  } while (rest);
  if (negative) digits[n++] = '-';
  // The sign is already among the n characters, so the zeros stand before it: -5 in radix 10 with
  // width 4 gives "00-5".
  const int padding = std::max(0, width - n);
  const DWORD rc = Allocate(static_cast<DWORD>(padding + n));
  if (!CqemSucceeded(rc)) return rc;
  std::memset(m_pData, '0', static_cast<std::size_t>(padding));
  for (int i = 0; i < n; ++i) m_pData[padding + i] = static_cast<BYTE>(digits[n - 1 - i]);
  return 1;
}

DWORD CqemString::ToHex(int kind, CqemString& out, const CqemDerCursor* cursor) const noexcept {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Characters written per byte, which must match the loop below. Byte 0x1F gives "0x1F," for kind
  // 1, "1F" for kind 2 and "1F " for kind 3; the last byte keeps its comma or space too.
  const unsigned step = kind == 1 ? 5 : kind == 2 ? 2 : kind == 3 ? 3 : 0;
  qem::ElementRange range;
  if (step == 0 || !qem::FindElementContent(*this, cursor, range)) {
    out.Free();
    return QEM_E_INVALID_PARAMETER;
  }
  const std::uint64_t size = std::uint64_t{range.length} * step;
  // Here and on a failed allocation out keeps its old content, while a bad kind or element empties
  // it.
  if (!Fits(size)) return QEM_E_MEMORY;
  // Built aside because out may be this string, whose bytes are read until the loop ends.
  CqemString text;
  const DWORD rc = text.Allocate(static_cast<DWORD>(size));
  if (!CqemSucceeded(rc)) return rc;
  BYTE* p = text.m_pData;
  for (DWORD i = 0; i < range.length; ++i) {
    const BYTE b = m_pData[range.offset + i];
    if (kind == 1) {
      *p++ = '0';
      *p++ = 'x';
    }
    *p++ = static_cast<BYTE>(kDigits[b >> 4]);
    *p++ = static_cast<BYTE>(kDigits[b & 0xF]);
    if (kind == 1) *p++ = ',';
    if (kind == 3) *p++ = ' ';
  }
  out.MoveFrom(text);
  return rc;
}

// Reads kinds 1 and 2 of ToHex; kind 3 is refused with -1. The string changes only at the end, so
// text may point into it and a refused call leaves it as it was.
LONG CqemString::FromHex(int kind, const char* text) noexcept {
  if (kind != 1 && kind != 2) return -1;
  if (!text) return static_cast<LONG>(QEM_E_INVALID_PARAMETER);
  const std::size_t length = std::strlen(text);
  // The + 1 stands for a comma missing after the last group: "0x1F,0x2A" has 9 characters, and 10
  // / 5 = 2, while a trailing comma gives 11 / 5 = 2 as well. In kind 2 an odd last digit is
  // dropped: "1F2" gives one byte.
  const std::size_t count = kind == 1 ? (length + 1) / 5 : length / 2;
  if (!Fits(count)) return static_cast<LONG>(QEM_E_MEMORY);
  CqemString bytes;
  const DWORD rc = bytes.Allocate(static_cast<DWORD>(count));
  if (!CqemSucceeded(rc)) return static_cast<LONG>(rc);
  for (std::size_t i = 0; i < count; ++i) {
    if (kind == 1) {
      const char* group =
          text + 5 * i;  // "0x" and two digits lie within the text: 5i + 4 <= length
      // A group that doesn't start with "0x" becomes a zero byte instead of an error, and the
      // separator itself is not checked.
      bytes.m_pData[i] = group[0] == '0' && group[1] == 'x' ? ReadHexByte(group + 2) : 0;
    } else {
      bytes.m_pData[i] = ReadHexByte(text + 2 * i);
    }
  }
  MoveFrom(bytes);
  return static_cast<LONG>(rc);
}

// Returns -1 for characters outside the alphabet, '=' included, so a caller can tell them from
// 'A', which Bits can't.
int CqemBase64Value(char ch) noexcept { return kBase64Table.value[static_cast<unsigned char>(ch)]; }

// Replaces this string by the encoded element of source. A lineLength above 0 adds CR LF, but only
// between whole groups of four, so a length that is no multiple of 4 is in effect rounded up: 5
// gives lines of 8 characters.
DWORD CqemString::Base64Encode(const CqemString& source, const CqemDerCursor* cursor,
                               DWORD lineLength) noexcept {
  qem::ElementRange range;
  if (!qem::FindElementContent(source, cursor, range)) return QEM_E_INVALID_PARAMETER;
  const std::uint64_t n = range.length;
  const std::uint64_t characters = (n + 2) / 3 * 4;
  std::uint64_t size = characters;
  // An upper bound, cut to the real length at the end. For 57 bytes and lines of 76 there are 76
  // characters, the bound is 76 + 2 + 2 = 80, and 78 are used.
  if (lineLength) size += characters / lineLength * 2 + 2;
  if (!Fits(size)) return QEM_E_MEMORY;
  CqemString text;  // built aside: source may be this string
  const DWORD rc = text.Allocate(static_cast<DWORD>(size));
  if (!CqemSucceeded(rc)) return rc;

  const BYTE* in = n ? source.m_pData + range.offset : nullptr;
  BYTE* out = text.m_pData;
  DWORD sinceLineEnd = 0;
  // Writes one group from 24 bits, highest six first; padding tells how many of the last
  // characters become '='.
  auto putGroup = [&](unsigned bits, int padding) {
    out[0] = static_cast<BYTE>(kBase64Alphabet[(bits >> 18) & 0x3F]);
    out[1] = static_cast<BYTE>(kBase64Alphabet[(bits >> 12) & 0x3F]);
    out[2] = padding >= 2 ? '=' : static_cast<BYTE>(kBase64Alphabet[(bits >> 6) & 0x3F]);
    out[3] = padding >= 1 ? '=' : static_cast<BYTE>(kBase64Alphabet[bits & 0x3F]);
    out += 4;
    // The last, padded group counts towards its line as well, so every line (the last too)
    // ends with CR LF, as other encoders write it.
    if (lineLength && (sinceLineEnd += 4) >= lineLength) {
      *out++ = '\r';
      *out++ = '\n';
      sinceLineEnd = 0;
    }
  };
  std::uint64_t i = 0;
  if (!lineLength) {
    // Without line ends the whole groups go through a local pointer: stores through `out`
    // itself make the compiler reload it after every byte.
    BYTE* to = out;
    for (; i + 3 <= n; i += 3, to += 4) {
      const unsigned bits = unsigned{in[i]} << 16 | unsigned{in[i + 1]} << 8 | in[i + 2];
      to[0] = static_cast<BYTE>(kBase64Alphabet[(bits >> 18) & 0x3F]);
      to[1] = static_cast<BYTE>(kBase64Alphabet[(bits >> 12) & 0x3F]);
      to[2] = static_cast<BYTE>(kBase64Alphabet[(bits >> 6) & 0x3F]);
      to[3] = static_cast<BYTE>(kBase64Alphabet[bits & 0x3F]);
    }
    out = to;
  }
  for (; i + 3 <= n; i += 3)
    putGroup(unsigned{in[i]} << 16 | unsigned{in[i + 1]} << 8 | in[i + 2], 0);
  // One byte left: "M" (0x4D) gives the six-bit values 19 and 16, so "TQ==".
  if (n - i == 1) putGroup(unsigned{in[i]} << 16, 2);
  // Two bytes left: "Ma" gives "TWE=".
  if (n - i == 2) putGroup(unsigned{in[i]} << 16 | unsigned{in[i + 1]} << 8, 1);
  // Closes a last line that is shorter than lineLength. A full one has had its line end already,
  // and empty input gets none.
  if (lineLength && sinceLineEnd != 0) {
    *out++ = '\r';
    *out++ = '\n';
  }
  text.SetLength(static_cast<DWORD>(out - text.m_pData));
  MoveFrom(text);
  return rc;
}

// Replaces this string by the decoded bytes. Line ends are skipped, and other characters outside
// the alphabet are read as zero bits and not reported, so a caller that needs strict input must
// check it beforehand.
DWORD CqemString::Base64Decode(CqemString& source) noexcept {
  const DWORD sourceLength = source.m_dwLength;
  CqemString bytes;  // built aside: source may be this string
  // Sized from the text with its line ends, so it can be larger than needed, but the loop below
  // can't outrun it.
  const DWORD rc = bytes.Allocate(static_cast<DWORD>((std::uint64_t{sourceLength} + 3) / 4 * 3));
  if (!CqemSucceeded(rc)) {
    Free();
    return rc;
  }

  // The text without CR and LF: an owned source is compacted in place (callers rely on it),
  // a view is read through a private copy so foreign memory is never written.
  CqemString copy;
  CqemString* text = &source;
  if (source.IsView()) {
    if (!CqemSucceeded(copy.SetBytes(source.m_pData, sourceLength))) {
      Free();
      return QEM_E_MEMORY;
    }
    text = &copy;
  }
  // kept never gets ahead of i, so moving the characters down in place overwrites only what has
  // been read.
  DWORD kept = 0;
  for (DWORD i = 0; i < text->m_dwLength; ++i)
    if (text->m_pData[i] != '\r' && text->m_pData[i] != '\n')
      text->m_pData[kept++] = text->m_pData[i];
  text->SetLength(kept);

  const char* in = reinterpret_cast<const char*>(text->m_pData);
  BYTE* out = bytes.m_pData;
  DWORD i = 0;
  // With 5 as the limit, 1 to 4 characters of any non-empty text are left for the code below,
  // which alone knows about padding.
  for (; kept - i >= 5; i += 4) {  // full groups that are not the last
    const unsigned bits =
        Bits(in[i]) << 18 | Bits(in[i + 1]) << 12 | Bits(in[i + 2]) << 6 | Bits(in[i + 3]);
    *out++ = static_cast<BYTE>(bits >> 16);
    *out++ = static_cast<BYTE>(bits >> 8);
    *out++ = static_cast<BYTE>(bits);
  }
  const DWORD last = kept - i;
  // A single leftover character holds only six bits, too few for a byte, and is ignored.
  if (last >= 2) {
    // Missing characters are taken as 'A', which stands for six zero bits, so text without its
    // padding is decoded as well.
    const char c2 = last >= 3 ? in[i + 2] : 'A';
    const char c3 = last >= 4 ? in[i + 3] : 'A';
    const unsigned bits = Bits(in[i]) << 18 | Bits(in[i + 1]) << 12 | Bits(c2) << 6 | Bits(c3);
    // "TWE=" has '=' as its fourth character and gives 2 bytes; "TQ" and "TQ==" both give 1.
    const int produced = last == 2 || c2 == '=' ? 1 : last == 3 || c3 == '=' ? 2 : 3;
    *out++ = static_cast<BYTE>(bits >> 16);
    if (produced >= 2) *out++ = static_cast<BYTE>(bits >> 8);
    if (produced >= 3) *out++ = static_cast<BYTE>(bits);
  }
  bytes.SetLength(static_cast<DWORD>(out - bytes.m_pData));
  MoveFrom(bytes);
  return rc;
}

// Keeps ASCII letters and digits, writes a space as '+' and every other byte, '-' and '.'
// included, as '%' with two hex digits: "a b&c" becomes "a+b%26c".
DWORD CqemString::UrlEncode(CqemString& out) const noexcept {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  auto kept = [](BYTE b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
  };
  std::uint64_t size = 0;
  // This count must follow the same three cases as the writing loop, which doesn't check for the
  // end of the block. "a b&c" needs 1 + 1 + 1 + 3 + 1 = 7.
  for (DWORD i = 0; i < m_dwLength; ++i) size += kept(m_pData[i]) || m_pData[i] == ' ' ? 1 : 3;
  if (!Fits(size)) return QEM_E_MEMORY;
  // Built aside because out may be this string; on failure out is unchanged.
  CqemString text;
  const DWORD rc = text.Allocate(static_cast<DWORD>(size));
  if (!CqemSucceeded(rc)) return rc;
  BYTE* p = text.m_pData;
  for (DWORD i = 0; i < m_dwLength; ++i) {
    const BYTE b = m_pData[i];
    if (kept(b)) {
      *p++ = b;
    } else if (b == ' ') {
      *p++ = '+';
    } else {
      *p++ = '%';
      *p++ = static_cast<BYTE>(kDigits[b >> 4]);
      *p++ = static_cast<BYTE>(kDigits[b & 0xF]);
    }
  }
  out.MoveFrom(text);
  return rc;
}
