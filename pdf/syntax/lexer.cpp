// Character classes, tokens, name escapes and the windowed keyword search.
#include "pdf/syntax/lexer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#include "pdf/syntax/pdf_file.h"

namespace {

// The search starts with windows of this size and doubles them up to kLargestWindow while it
// finds nothing, so a near hit costs one block and a scan of the whole file few reads.
// Windows overlap by the text's length, so no occurrence is cut by a window edge.
constexpr PDFoffset kWindow = 4096;
// Reached from 4096 after eight doublings.
constexpr PDFoffset kLargestWindow = PDFoffset{1} << 20;

// Filled at compile time, so classifying a byte is one table lookup. Byte 0 is in both classes.
struct CharClasses {
  bool white[256] = {};
  bool delimiter[256] = {};
  constexpr CharClasses() {
    for (const unsigned char c : {0, 9, 10, 12, 13, 32}) white[c] = true;
    for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%', '\0'}) delimiter[c] = true;
  }
};
constexpr CharClasses kClasses;

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// False for -1, the end of the file, so readers must test for the end themselves.
bool EndsToken(int c) { return IsWhiteSpace(c) || IsDelimiter(c); }

// The first occurrence starting in [from, limit), -1 when there is none.
PDFoffset FindForwardRaw(std::string_view text, PDFoffset from, PDFoffset limit, CPDFvFile* file) {
  // A window of at least twice the text's length keeps the step below positive, however long the
  // text is.
  const PDFoffset n = static_cast<PDFoffset>(text.size());
  PDFoffset window = std::max(kWindow, 2 * n);
  limit = std::min(limit, file->GetLength());
  std::vector<char> buffer;
  for (PDFoffset pos = std::max<PDFoffset>(from, 0); pos < limit;) {
    buffer.resize(static_cast<std::size_t>(window));
    const PDFoffset got = window > kWindow ? file->ReadDirect(pos, buffer.data(), window)
                                           : file->ReadAt(pos, buffer.data(), window);
    if (got <= 0) break;
    // Decoding keeps the buffer's length, so an index in it still gives the file offset of a hit.
    if (std::memchr(buffer.data(), '#', static_cast<std::size_t>(got))) {
      DecodeNameEscapes(buffer.data(), static_cast<std::size_t>(got));
    }
    // For a text of 9 bytes and a window of 4096 the step is 4088: the last start tried, 4087,
    // still has its 9 bytes in the window, and the next window begins with start 4088.
    const PDFoffset step = window - n + 1;
    // Starts are bounded by the next window's share, by the bytes really read and by the limit.
    // The limit applies to the start only; an occurrence may reach beyond it.
    const PDFoffset last = std::min({step, got - n + 1, limit - pos});
    const char* base = buffer.data();
    for (PDFoffset i = 0; i < last;) {
      const void* hit = std::memchr(base + i, text[0], static_cast<std::size_t>(last - i));
      if (!hit) break;
      i = static_cast<const char*>(hit) - base;
      if (std::memcmp(base + i, text.data(), text.size()) == 0) return pos + i;
      ++i;
    }
    // A short read means the end of the file was reached.
    if (got < window) break;
    pos += step;
    window = std::min(window * 2, std::max(kLargestWindow, 2 * n));
  }
  return -1;
}

}  // namespace

bool IsWhiteSpace(int byte) { return byte >= 0 && byte < 256 && kClasses.white[byte]; }

bool IsPDFWhiteSpace(int character) { return IsWhiteSpace(character & 0xFF); }

// The characters are checked one at a time, so a zero-terminated text that is too short is not
// read past its end. "#2F" gives 2 * 16 + 15 = 47; a result of 0 can mean "#00" as well as no
// escape.
unsigned char DecodePDFHexEscape(const char* text) {
  if (!text || text[0] != '#') return 0;
  const int high = HexValue(static_cast<unsigned char>(text[1]));
  if (high < 0) return 0;
  const int low = HexValue(static_cast<unsigned char>(text[2]));
  if (low < 0) return 0;
  return static_cast<unsigned char>(high * 16 + low);
}

bool IsDelimiter(int byte) { return byte >= 0 && byte < 256 && kClasses.delimiter[byte]; }

int ReadByteAt(PDFoffset offset, CPDFvFile* file) { return file ? file->ByteAt(offset) : -1; }

bool IsWhiteSpaceAt(CPDFvFile* file, PDFoffset offset) {
  const int c = ReadByteAt(offset, file);
  return c >= 0 && IsWhiteSpace(c);
}

bool IsDelimiterAt(CPDFvFile* file, PDFoffset offset) {
  const int c = ReadByteAt(offset, file);
  return c >= 0 && IsDelimiter(c);
}

PDFoffset SkipWhiteSpace(PDFoffset offset, CPDFvFile* file) {
  if (!file) return 0;
  PDFoffset count = 0;
  while (IsWhiteSpace(file->ByteAt(offset + count))) ++count;
  return count;
}

int ReadDigitsAt(PDFoffset offset, CPDFvFile* file, std::int64_t& value) {
  value = 0;
  if (!file) return 0;
  int n = 0;
  // At most 20 digits are taken, so a longer run returns 20 and its remaining digits are left
  // unread.
  for (int c = file->ByteAt(offset); n < 20 && c >= '0' && c <= '9'; c = file->ByteAt(offset + ++n)) {
    const int digit = c - '0';
    // The test comes before the multiplication, so nothing overflows: after 922337203685477580 a
    // digit 7 still fits exactly, while an 8 saturates, and the value then stays at INT64_MAX.
    value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
  }
  return n;
}

PDFoffset ReadTokenAt(PDFoffset offset, CPDFvFile* file, std::string& token, std::size_t keep) {
  token.clear();
  PDFoffset n = 0;
  for (;;) {
    const int c = ReadByteAt(offset + n, file);
    if (c < 0 || EndsToken(c)) return n;
    // Bytes beyond keep are still counted, so a result larger than the token's size tells that the
    // token was cut.
    if (token.size() < keep) token.push_back(static_cast<char>(c));
    ++n;
  }
}

// Compares only as many bytes as the text has: "/Type" also matches where "/Types" stands, so a
// caller that needs a whole token must check what follows.
bool MatchAt(std::string_view text, PDFoffset offset, CPDFvFile* file) {
  if (text.empty() || !file || offset < 0 || offset >= file->GetLength()) return false;
  // Room for the escapes of a name written with them (three bytes for each of its characters).
  char small[96];
  std::string large;
  const std::size_t room = text.size() * 3;
  char* buffer = small;
  // Texts of up to 32 characters fit the stack buffer.
  if (room > sizeof small) {
    large.resize(room);
    buffer = large.data();
  }
  const PDFoffset got = file->ReadAt(offset, buffer, static_cast<PDFoffset>(room));
  // Near the end of the file fewer bytes than asked for are enough, as long as they cover the
  // text.
  if (got < static_cast<PDFoffset>(text.size())) return false;
  if (std::memchr(buffer, '#', static_cast<std::size_t>(got))) DecodeNameEscapes(buffer, static_cast<std::size_t>(got));
  return std::memcmp(buffer, text.data(), text.size()) == 0;
}

PDFoffset FindInFile(std::string_view text, PDFoffset offset, CPDFvFile* file, bool forward) {
  if (text.empty() || !file || !file->IsOpen()) return 0;
  // A text with a byte above 127 is not searched for and counts as not found.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 127) return 0;
  }
  const PDFoffset length = file->GetLength();
  offset = std::clamp<PDFoffset>(offset, 0, length);
  if (forward) return std::max<PDFoffset>(FindForwardRaw(text, offset, length, file), 0);
  // Goes back in blocks of starting positions and keeps the last hit of each. From offset 10000
  // the blocks are 5904 to 9999, 1808 to 5903 and 0 to 1807; they need no overlap, as a hit may
  // extend past its block.
  for (PDFoffset limit = offset; limit > 0;) {
    const PDFoffset start = std::max<PDFoffset>(0, limit - kWindow);
    PDFoffset last = -1;
    for (PDFoffset p = FindForwardRaw(text, start, limit, file); p >= 0;
         p = FindForwardRaw(text, p + 1, limit, file)) {
      last = p;
    }
    if (last >= 0) return last;
    limit = start;
  }
  return 0;
}

std::vector<std::vector<PDFoffset>> FindAllInFile(const std::vector<std::string_view>& texts, PDFoffset offset,
                                                  CPDFvFile* file) {
  std::vector<std::vector<PDFoffset>> hits(texts.size());
  if (!file || !file->IsOpen()) return hits;
  std::size_t longest = 1;
  for (const auto& text : texts) longest = std::max(longest, text.size());
  // The longest text sets the overlap for all of them, so one pass over the windows serves every
  // text.
  const PDFoffset window = std::max(kLargestWindow, static_cast<PDFoffset>(2 * longest));
  const PDFoffset step = window - static_cast<PDFoffset>(longest) + 1;
  std::vector<char> buffer(static_cast<std::size_t>(window));
  for (PDFoffset pos = std::max<PDFoffset>(offset, 0); pos < file->GetLength(); pos += step) {
    const PDFoffset got = file->ReadDirect(pos, buffer.data(), window);
    if (got <= 0) break;
    if (std::memchr(buffer.data(), '#', static_cast<std::size_t>(got))) {
      DecodeNameEscapes(buffer.data(), static_cast<std::size_t>(got));
    }
    const char* base = buffer.data();
    for (std::size_t t = 0; t < texts.size(); ++t) {
      const std::string_view text = texts[t];
      // An empty text keeps its empty list, so the results stay parallel to the texts.
      if (text.empty()) continue;
      const PDFoffset n = static_cast<PDFoffset>(text.size());
      // Starts from step onwards belong to the next window; without this bound a short text in the
      // overlap would be met twice.
      const PDFoffset last = std::min(step, got - n + 1);
      for (PDFoffset i = 0; i < last;) {
        const void* hit = std::memchr(base + i, text[0], static_cast<std::size_t>(last - i));
        if (!hit) break;
        i = static_cast<const char*>(hit) - base;
        // The distance is measured from the last hit kept: after one at 100, a hit at 104 is
        // dropped and one at 105 kept. Offset 0 is left out, as in FindInFile, where 0 means not
        // found.
        if (std::memcmp(base + i, text.data(), text.size()) == 0 &&
            (hits[t].empty() || pos + i >= hits[t].back() + 5) && pos + i > 0) {
          hits[t].push_back(pos + i);
        }
        ++i;
      }
    }
    if (got < window) break;
  }
  return hits;
}

void DecodeNameEscapes(char* buffer, std::size_t count) {
  // Only a '#' can change the buffer: jump from one to the next and learn whether it stands in
  // a name from the nearest '/' or token end before it, back to where the state was last known.
  // A decoded byte lies before that point and is never taken for a '/' or a token end.
  bool inName = false;
  // Everything before this index is settled, and inName holds the state there. The backward scan
  // stops at it, so a second escape in the same name still counts as inside the name.
  std::size_t known = 0;
  while (known < count) {
    const void* hit = std::memchr(buffer + known, '#', count - known);
    if (!hit) return;
    const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer);
    for (std::size_t k = i; k > known; --k) {
      const int c = static_cast<unsigned char>(buffer[k - 1]);
      if (c == '/') {
        inName = true;
        break;
      }
      if (EndsToken(c)) {
        inName = false;
        break;
      }
    }
    known = i + 1;
    // An escape cut off by the end of the buffer stays undecoded, which is why the searches
    // overlap their windows or read extra bytes.
    if (!inName || i + 2 >= count) continue;
    // "#00" stays as it stands, as an escape that does not decode.
    const unsigned char decoded = DecodePDFHexEscape(buffer + i);
    if (decoded == 0) continue;
    std::size_t end = i + 3;
    while (end < count && !EndsToken(static_cast<unsigned char>(buffer[end]))) ++end;
    // The rest of the name moves up by two and two blanks fill the gap: "/A#42C" becomes "/ABC"
    // and two blanks, and what follows the name keeps its offset.
    buffer[i] = static_cast<char>(decoded);
    std::memmove(buffer + i + 1, buffer + i + 3, end - (i + 3));
    buffer[end - 2] = ' ';
    buffer[end - 1] = ' ';
  }
}

void DecodeNameEscapes(std::string& buffer) { DecodeNameEscapes(buffer.data(), buffer.size()); }

std::size_t LeadingWhiteSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// The result is a view into the text, valid only as long as the text is, and empty when a
// delimiter or white space comes first.
std::string_view LeadingToken(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !EndsToken(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(0, i);
}

void TrimLeadingWhiteSpace(std::string& text) { text.erase(0, LeadingWhiteSpace(text)); }

int TokenToInt(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::int64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    // Capping at INT_MAX + 1 keeps the next multiplication in range and still lets "-2147483648"
    // reach INT_MIN; without the minus sign the final clamp gives INT_MAX.
    value = std::min<std::int64_t>(value * 10 + (token[i] - '0'), std::int64_t{INT_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// The extent of the number is found by hand because from_chars takes no plus sign. An exponent is
// not read: "1e5" gives 1, "-.5" gives -0.5 and a lone "." gives 0.
double TokenToReal(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  const std::size_t start = i;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  }
  double value = 0;
  if (i > start && !(i == start + 1 && token[start] == '.')) {
    std::from_chars(token.data() + start, token.data() + i, value, std::chars_format::fixed);
  }
  return negative ? -value : value;
}
