// Byte-range checks and the signature value's BER length.
#include "pdf/signatures/signature_ranges.h"

#include <string>

namespace qem::pdf {

namespace {

// Inner elements of an indefinite length are followed no deeper than this.
constexpr int kBerDepth = 64;
constexpr std::string_view kContentsKey = "/Contents";
// A value shorter than this many hexadecimal digits is no signature.
constexpr std::size_t kPlaceholderDigits = 6;

// The null byte counts as white space, so zero padding after the signed bytes passes
// OnlyWhiteSpaceAfter.
bool IsSpaceByte(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The element at `at`: its whole length, 0 when incomplete or malformed.
std::size_t ElementAt(std::string_view bytes, std::size_t at, int depth) {
  // The shortest element is two bytes, a tag and a length.
  if (depth > kBerDepth || at + 2 > bytes.size()) return 0;
  std::size_t pos = at;
  const unsigned char tag = static_cast<unsigned char>(bytes[pos++]);
  if ((tag & 0x1F) == 0x1F) {  // a tag number of more than one byte
    while (pos < bytes.size() && (static_cast<unsigned char>(bytes[pos]) & 0x80)) ++pos;
    // Steps over the last byte of the tag number; at least one byte must remain for the length.
    if (++pos >= bytes.size()) return 0;
  }
  const unsigned char first = static_cast<unsigned char>(bytes[pos++]);
  if (first == 0x80) {
    // Indefinite: only a constructed element may have it; its elements up to 00 00.
    if (!(tag & 0x20)) return 0;
    while (true) {
      if (pos + 2 > bytes.size()) return 0;
      // The two closing zero bytes belong to the element and are counted in its length.
      if (bytes[pos] == '\0' && bytes[pos + 1] == '\0') return pos + 2 - at;
      const std::size_t inner = ElementAt(bytes, pos, depth + 1);
      if (inner == 0) return 0;
      pos += inner;
    }
  }
  // Below 0x80 the byte is the length itself; otherwise its low seven bits count the length bytes
  // that follow.
  std::size_t length = first;
  if (first & 0x80) {
    const std::size_t count = first & 0x7F;
    if (count > 4 || pos + count > bytes.size()) return 0;
    length = 0;
    // Big-endian: for 30 82 01 0A the count is 2 and the length 1 * 256 + 10 = 266, which with the
    // four header bytes gives an element of 270.
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[pos + i]);
    pos += count;
  }
  // pos is at most the size here, so the subtraction cannot wrap, whereas pos + length might where
  // size_t has 32 bits.
  if (length > bytes.size() - pos) return 0;
  return pos + length - at;
}

}  // namespace

// Bytes after the first element are ignored, which lets the value be followed by padding.
std::size_t BerElementLength(std::string_view bytes) { return ElementAt(bytes, 0, 0); }

bool RangesDescribeFile(const std::int64_t ranges[4], std::string_view file, std::int64_t contentsStart,
                        std::int64_t contentsLength) {
  const std::int64_t size = static_cast<std::int64_t>(file.size());
  const std::int64_t s1 = ranges[0], l1 = ranges[1], s2 = ranges[2], l2 = ranges[3];
  // The hole needs room for both delimiters: with l1 = 100 the smallest s2 is 102. s2 is held to
  // the size before l2 is compared with what remains, and as l1 is below s2, the indexing below
  // stays inside the file.
  if (s1 != 0 || l1 <= 0 || l2 < 0 || s2 <= l1 + 1 || s2 > size || l2 > size - s2) return false;
  if (contentsStart >= 0 && (contentsStart != l1 || contentsLength != s2 - l1)) return false;
  const std::size_t open = static_cast<std::size_t>(l1), close = static_cast<std::size_t>(s2 - 1);
  if (file[open] != '<' || file[close] != '>') return false;
  // One string: a delimiter inside would make the hole span more than the value.
  for (std::size_t i = open + 1; i < close; ++i)
    if (file[i] == '<' || file[i] == '>') return false;
  // The string is the value of a /Contents key: only white space between the two.
  std::size_t key = open;
  while (key > 0 && IsSpaceByte(file[key - 1])) --key;
  // The size test comes first, as key - 9 would wrap near the start of the file.
  return key >= kContentsKey.size() && file.substr(key - kContentsKey.size(), kContentsKey.size()) == kContentsKey;
}

// Expects ranges that RangesDescribeFile accepted, since the offsets are cast to unsigned without
// a check.
bool HoleIsHexadecimal(const std::int64_t ranges[4], std::string_view file) {
  const std::size_t open = static_cast<std::size_t>(ranges[1]), close = static_cast<std::size_t>(ranges[2] - 1);
  for (std::size_t i = open + 1; i < close && i < file.size(); ++i)
    if (HexNibble(file[i]) < 0 && !IsSpaceByte(file[i])) return false;
  return true;
}

bool StringIsUnfilled(std::string_view file, std::int64_t start, std::int64_t length) {
  // A start beyond the file makes the remainder negative, so the length test rejects it too.
  if (start < 0 || length < 2 || length > static_cast<std::int64_t>(file.size()) - start) return false;
  const std::size_t open = static_cast<std::size_t>(start), close = open + static_cast<std::size_t>(length) - 1;
  if (file[open] != '<' || file[close] != '>') return false;
  std::string digits;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (IsSpaceByte(file[i])) continue;
    // A byte that is no digit decides at once by the first two digits: <00zz> is unfilled, <30zz>
    // is not, however few digits it has.
    if (HexNibble(file[i]) < 0) return digits.size() >= 2 && digits.compare(0, 2, "00") == 0;
    if (digits.size() < kPlaceholderDigits) digits += file[i];
  }
  // <3003> has four digits and is unfilled; <300300> has six and does not start with 00, so it is
  // filled.
  return digits.size() < kPlaceholderDigits || digits.compare(0, 2, "00") == 0;
}

std::string SignatureValueInHole(std::string_view file, std::int64_t holeStart, std::int64_t holeEnd) {
  std::string value;
  int high = -1;
  const std::size_t end = static_cast<std::size_t>(holeEnd) < file.size() ? static_cast<std::size_t>(holeEnd) : file.size();
  for (std::size_t i = static_cast<std::size_t>(holeStart); i < end; ++i) {
    const int v = HexNibble(file[i]);
    if (v < 0) {
      // The opening delimiter is skipped only at holeStart; the closing one ends the loop as a
      // byte that is no digit.
      if (IsSpaceByte(file[i]) || (i == static_cast<std::size_t>(holeStart) && file[i] == '<')) continue;
      break;
    }
    if (high < 0) {
      high = v;
    } else {
      value += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  // The element's own length separates value from padding: 30 03 02 01 00 00 00 is cut to five
  // bytes. Stripping zeros would leave four and lose the last content byte, so that is only the
  // fallback.
  const std::size_t element = BerElementLength(value);
  if (element) {
    value.resize(element);
  } else {
    while (!value.empty() && value.back() == '\0') value.pop_back();
  }
  return value;
}

// An end equal to the file size gives true, as nothing follows.
bool OnlyWhiteSpaceAfter(std::string_view file, std::int64_t end) {
  if (end < 0) return false;
  for (std::size_t i = static_cast<std::size_t>(end); i < file.size(); ++i)
    if (!IsSpaceByte(file[i])) return false;
  return true;
}

}  // namespace qem::pdf
