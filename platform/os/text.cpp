// Code page conversions and locale-free case rules; every output is measured before it is written.
#include "platform/os/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/os/last_error.h"

namespace {

// Converts text between UTF-16, UTF-8 and three single-byte code pages, and compares or changes
// case without consulting a locale. The conversions take one character at a time, as a Step or a
// table lookup, and most pass the result to a Sink that counts every unit and writes those that
// fit, so the same loop can measure and fill. The Win32-style conversions check their arguments,
// set the last error and return 0 on failure. The functions in namespace platform return strings
// of the right size, and the strict code page ones return nullopt instead of substituting
// characters.
enum class Page { Utf8, Windows1252, Latin1, Oem850, Unsupported };

// The system default pages count as UTF-8 here, so a caller passing CP_ACP gets UTF-8, and
// ToCodePage and FromCodePage refuse it because it is not a single-byte page.
Page PageFor(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_UTF8:
      return Page::Utf8;
    case 1252:
      return Page::Windows1252;
    case 28591:
      return Page::Latin1;
    case 850:
      return Page::Oem850;
    default:
      return Page::Unsupported;
  }
}

// Marks the bytes that 1252 leaves undefined. Code that calls DecodeByte has to test for it before
// storing the result.
constexpr char16_t kUndefined = 0xFFFF;
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 0x80-0x9F; 0xA0-0xFF are the Latin-1 characters of the same value.
constexpr char16_t k1252C1[32] = {
    0x20AC,     kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,      // 80
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,  // 88
    kUndefined, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,      // 90
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,      // 98
};

// CP850 (multilingual Latin-1 OEM page) 0x80-0xFF.
constexpr char16_t k850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// A byte of a single-byte page as UTF-16; kUndefined for a byte the page leaves undefined.
char16_t DecodeByte(Page page, unsigned char b) {
  if (b < 0x80) return b;
  switch (page) {
    case Page::Windows1252:
      // Byte 0x85 reads entry 5, U+2026; from 0xA0 up the byte is already the character.
      return b < 0xA0 ? k1252C1[b - 0x80] : char16_t{b};
    case Page::Oem850:
      return k850High[b - 0x80];
    // Latin-1 maps each byte to the character of the same value, so 0x80-0x9F become C1 controls
    // and none is undefined. Callers deal with UTF-8 before they get here.
    default:
      return b;
  }
}

// The byte for a character, or -1 when the page lacks it. Lenient mode maps the C1 controls
// back onto the bytes that 1252 leaves undefined, so such bytes survive a round trip.
int EncodeChar(Page page, char32_t c, bool strict) {
  if (c < 0x80) return static_cast<int>(c);
  switch (page) {
    case Page::Latin1:
      return c <= 0xFF ? static_cast<int>(c) : -1;
    case Page::Windows1252:
      if (c >= 0xA0 && c <= 0xFF) return static_cast<int>(c);
      // The table index gives the byte: U+2122 stands at index 25 and becomes 0x99.
      for (int i = 0; i < 32; ++i)
        if (k1252C1[i] == c) return 0x80 + i;
      // Values below 0x80 have returned already, so the index lies in 0-31. U+0081 finds an
      // undefined slot and becomes byte 0x81, while U+0080 finds the euro sign's slot and is
      // refused.
      if (!strict && c < 0xA0 && k1252C1[c - 0x80] == kUndefined) return static_cast<int>(c);
      return -1;
    case Page::Oem850:
      for (int i = 0; i < 128; ++i)
        if (k850High[i] == c) return 0x80 + i;
      return -1;
    default:
      return -1;
  }
}

// One decoded character and the number of input units it used. The length is at least 1 even for
// bad input, so loops that advance by it end, and an invalid step carries U+FFFD, which lenient
// callers can write as it is.
struct Step {
  char32_t cp;
  std::size_t length;
  bool valid;
};

// One UTF-8 character. An ill-formed sequence yields U+FFFD for its maximal subpart (the
// longest prefix that could start a well-formed sequence), as Unicode recommends, so overlong
// forms, encoded surrogates and values past U+10FFFF are caught by the second byte's range.
Step DecodeUtf8(const unsigned char* p, std::size_t n) {
  // Reads the first byte unchecked, so n must be at least 1.
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t trail;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: past U+10FFFF
  } else {
    // Continuation bytes without a lead, C0, C1 and F5-FF cannot start a character, so each is
    // consumed alone.
    return {kReplacement, 1, false};
  }
  for (std::size_t i = 1; i <= trail; ++i) {
    // The offending byte is not consumed and gets decoded again by the next call. E2 82 41 thus
    // gives one U+FFFD of length 2 and then 'A', while ED A0 80 fails at its second byte and gives
    // three U+FFFD in all.
    if (i >= n || p[i] < low || p[i] > high) return {kReplacement, i, false};
    // For E2 82 AC the value grows from 0x2 to 0x82 and then to 0x20AC.
    cp = (cp << 6) | (p[i] & 0x3F);
    // The narrowed range applies to the second byte only; later bytes may take any continuation
    // value.
    low = 0x80;
    high = 0xBF;
  }
  return {cp, trail + 1, true};
}

// One UTF-16 character; a lone surrogate is invalid.
Step DecodeUtf16(const char16_t* p, std::size_t n) {
  const char16_t c = p[0];
  if (c < 0xD800 || c > 0xDFFF) return {c, 1, true};
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Testing n first keeps a high
  // surrogate at the end of the input from reading past it.
  if (c <= 0xDBFF && n > 1 && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
    return {0x10000 + ((char32_t{c} - 0xD800) << 10) + (p[1] - 0xDC00), 2, true};
  // Consumes one unit only, so whatever follows the lone surrogate is decoded on its own.
  return {kReplacement, 1, false};
}

// Counts every unit and writes those that fit; without a buffer it only measures.
template <class Unit>
class Sink {
 public:
  // The buffer stays the caller's and must outlive the sink. With a null buffer the capacity plays
  // no part.
  Sink(Unit* out, std::size_t capacity) : m_out(out), m_capacity(capacity) {}

  void Put(Unit unit) {
    if (m_out) {
      if (m_count < m_capacity)
        m_out[m_count] = unit;
      else
        m_full = true;
    }
    // Counts units that did not fit as well, so after an overflow Count() is the length needed,
    // not the length written.
    ++m_count;
  }
  std::size_t Count() const { return m_count; }
  bool Full() const { return m_full; }

 private:
  Unit* m_out;
  std::size_t m_capacity;
  std::size_t m_count = 0;
  bool m_full = false;
};

// Expects a value up to U+10FFFF. U+1F600 leaves 0xF600 after the subtraction, whose upper bits
// 0x3D give D83D and whose lower ten bits 0x200 give DE00.
void PutUtf16(Sink<char16_t>& sink, char32_t cp) {
  if (cp < 0x10000) {
    sink.Put(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    sink.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
    sink.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void PutUtf8(Sink<char>& sink, char32_t cp) {
  char bytes[4];
  const std::size_t count = platform::EncodeUtf8(cp, bytes);
  for (std::size_t i = 0; i < count; ++i) sink.Put(bytes[i]);
}

// Bytes of any supported page to UTF-16; false on invalid input when strict.
bool DecodeBytes(Page page, const unsigned char* s, std::size_t n, bool strict,
                 Sink<char16_t>& sink) {
  if (page != Page::Utf8) {
    for (std::size_t i = 0; i < n; ++i) {
      char16_t c = DecodeByte(page, s[i]);
      if (c == kUndefined) {
        if (strict) return false;
        // Lenient mode keeps the byte as a C1 control: 0x81 becomes U+0081, which EncodeChar turns
        // back into 0x81 when it is not strict.
        c = s[i];
      }
      sink.Put(c);
    }
    return true;
  }
  for (std::size_t i = 0; i < n;) {
    const Step step = DecodeUtf8(s + i, n - i);
    // Output produced before the bad sequence stays in the sink, so a caller's buffer may be
    // partly filled when this returns false.
    if (!step.valid && strict) return false;
    PutUtf16(sink, step.cp);
    i += step.length;
  }
  return true;
}

bool IsCombiningMark(char16_t c) { return c >= 0x0300 && c <= 0x036F; }

// Base letter + combining mark -> the precomposed letter of Latin-1 or 1252; 0 when none.
char32_t Compose(char32_t base, char16_t mark) {
  struct Composition {
    char base;
    char16_t mark;
    char16_t composed;
  };
  // Upper-case forms; the lower-case letter of each lies 0x20 above, as in ASCII.
  static constexpr Composition kUpper[] = {
      {'A', 0x300, 0xC0}, {'A', 0x301, 0xC1}, {'A', 0x302, 0xC2}, {'A', 0x303, 0xC3},
      {'A', 0x308, 0xC4}, {'A', 0x30A, 0xC5}, {'C', 0x327, 0xC7}, {'E', 0x300, 0xC8},
      {'E', 0x301, 0xC9}, {'E', 0x302, 0xCA}, {'E', 0x308, 0xCB}, {'I', 0x300, 0xCC},
      {'I', 0x301, 0xCD}, {'I', 0x302, 0xCE}, {'I', 0x308, 0xCF}, {'N', 0x303, 0xD1},
      {'O', 0x300, 0xD2}, {'O', 0x301, 0xD3}, {'O', 0x302, 0xD4}, {'O', 0x303, 0xD5},
      {'O', 0x308, 0xD6}, {'U', 0x300, 0xD9}, {'U', 0x301, 0xDA}, {'U', 0x302, 0xDB},
      {'U', 0x308, 0xDC}, {'Y', 0x301, 0xDD},
  };
  // Pairs that break the 0x20 rule: Ÿ is U+0178 while ÿ is U+00FF, and the caron letters lie one
  // apart.
  static constexpr Composition kOther[] = {
      {'y', 0x308, 0xFF},  {'Y', 0x308, 0x178}, {'S', 0x30C, 0x160},
      {'s', 0x30C, 0x161}, {'Z', 0x30C, 0x17D}, {'z', 0x30C, 0x17E},
  };
  for (const auto& c : kOther)
    if (base == static_cast<char32_t>(c.base) && mark == c.mark) return c.composed;
  const bool lower = base >= 'a' && base <= 'z';
  // Looks up the capital and shifts the result back: 'e' with U+0301 finds 'E' and 0xC9, and
  // returns 0xE9.
  const char32_t upper = lower ? base - 0x20 : base;
  for (const auto& c : kUpper)
    if (upper == static_cast<char32_t>(c.base) && mark == c.mark)
      return lower ? c.composed + 0x20 : c.composed;
  return 0;
}

struct EncodeOptions {
  // Joins a base letter and the combining mark after it into one character, on single-byte pages
  // only.
  bool composite = false;         // WC_COMPOSITECHECK
  // Matters only together with composite: a pair that has no single byte is then replaced as a
  // whole.
  bool compositeDefault = false;  // WC_DEFAULTCHAR
  bool strictSurrogates = false;  // WC_ERR_INVALID_CHARS
  // Stands in for characters a single-byte page lacks; the UTF-8 path writes U+FFFD instead.
  char defaultChar = '?';
};

// UTF-16 to any supported page; false when a lone surrogate meets strictSurrogates.
bool EncodeUtf16(Page page, const char16_t* s, std::size_t n, const EncodeOptions& options,
                 Sink<char>& sink, bool& usedDefault) {
  for (std::size_t i = 0; i < n;) {
    const Step step = DecodeUtf16(s + i, n - i);
    if (page == Page::Utf8) {
      if (!step.valid) {
        // The option is consulted on the UTF-8 path alone. On a single-byte page a lone surrogate
        // becomes the default character.
        if (options.strictSurrogates) return false;
        usedDefault = true;
      }
      PutUtf8(sink, step.cp);
      i += step.length;
      continue;
    }
    const std::size_t next = i + step.length;
    if (options.composite && step.valid && next < n && IsCombiningMark(s[next])) {
      const char32_t composed = Compose(step.cp, s[next]);
      const int byte = composed ? EncodeChar(page, composed, false) : -1;
      // Without compositeDefault a failed pair falls through: the base is written alone and the
      // mark is handled in the next round as a character of its own. On a single-byte page 'x'
      // with U+0301 therefore gives "x?", but just "?" when compositeDefault is set.
      if (byte >= 0 || options.compositeDefault) {
        if (byte < 0) usedDefault = true;
        sink.Put(static_cast<char>(byte >= 0 ? byte : options.defaultChar));
        i = next + 1;
        continue;
      }
    }
    // A surrogate pair is one step, so a character beyond U+FFFF costs one default character, not
    // two.
    const int byte = step.valid ? EncodeChar(page, step.cp, false) : -1;
    if (byte < 0) usedDefault = true;
    sink.Put(static_cast<char>(byte >= 0 ? byte : options.defaultChar));
    i = next;
  }
  return true;
}

// Returns 0, the failure value of the conversion calls, so a caller can set the error and leave in
// one statement.
int Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

template <class Unit>
int Finish(const Sink<Unit>& sink) {
  // Applies to measuring calls too, since a count above INT_MAX could not be returned as an int.
  if (sink.Full() || sink.Count() > static_cast<std::size_t>(INT_MAX))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(sink.Count());
}

bool IsSingleBytePage(Page page) {
  return page == Page::Windows1252 || page == Page::Latin1 || page == Page::Oem850;
}

// Bytes from 0x80 up pass unchanged, which leaves multi-byte sequences intact whatever the process
// locale is.
unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }
unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

// Case change of a UTF-8 run in place. Only two-byte letters are touched, and each stays two
// bytes (Ÿ is C5 B8, ÿ is C3 BF), so lengths never change. Bytes from 0xC0 up always lead a
// sequence, so a continuation byte is never mistaken for one.
void ChangeCase(unsigned char* p, std::size_t n, bool upper) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char& lead = p[i];
    if (lead < 0x80) {
      lead = upper ? AsciiUpper(lead) : AsciiLower(lead);
      continue;
    }
    // The run may end in the middle of a character, as the length given to CharUpperBuffA is the
    // caller's. A lead byte without its partner is left alone.
    if (i + 1 >= n) break;
    unsigned char& trail = p[i + 1];
    if (lead == 0xC3 && upper) {
      // é is C3 A9 and becomes C3 89; ÷ is C3 B7 and lies inside the range without being a letter.
      if (trail >= 0xA0 && trail <= 0xBE && trail != 0xB7) {  // à-þ without ÷
        trail -= 0x20;
      } else if (trail == 0xBF) {  // ÿ -> Ÿ
        // The capital lies outside the C3 block, so both bytes have to change.
        lead = 0xC5;
        trail = 0xB8;
      }
    } else if (lead == 0xC3 && !upper) {
      if (trail >= 0x80 && trail <= 0x9E && trail != 0x97) trail += 0x20;  // À-Þ without ×
    } else if (lead == 0xC5 && trail == 0xB8 && !upper) {
      lead = 0xC3;
      trail = 0xBF;
    }
  }
}

// Reads a NUL-terminated UTF-8 string as the bytes of its lower-case form.
class LowerBytes {
 public:
  explicit LowerBytes(const char* s) : m_p(reinterpret_cast<const unsigned char*>(s)) {}

  // The next byte, 0 at the end.
  unsigned Next() {
    // Delivers the second byte of a letter that the previous call lowered, and clears it so that
    // it is returned once.
    if (m_pending) return std::exchange(m_pending, 0);
    const unsigned char b = *m_p;
    // The position does not move at the end, so further calls keep returning 0.
    if (!b) return 0;
    ++m_p;
    if (b < 0x80) return AsciiLower(b);
    // At worst this reads the terminator, which matches neither range below, so the position
    // cannot step over the end.
    const unsigned char t = *m_p;
    // É (C3 89) returns C3 now and A9 on the next call. For a letter that needs no change the
    // second byte is left in place and read like any other.
    if (b == 0xC3 && t >= 0x80 && t <= 0x9E && t != 0x97) {
      m_pending = t + 0x20;
      ++m_p;
    } else if (b == 0xC5 && t == 0xB8) {
      m_pending = 0xBF;
      ++m_p;
      return 0xC3;
    }
    return b;
  }

 private:
  const unsigned char* m_p;
  unsigned m_pending = 0;
};

// Covers the same letters as LowerBytes: ASCII, À-Þ without ×, and Ÿ. ß at 0xDF lies just past the
// range and keeps its value.
char16_t LowerUnit(char16_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  return c;
}

template <class Unit>
int Order(Unit a, Unit b) {
  // Compares instead of subtracting, so unsigned values cannot wrap and the result is exactly -1,
  // 0 or 1.
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Returns the number of UTF-16 units, or 0 with the last error set. A cchWideChar of 0 only
// measures, so callers can ask for the size first and convert in a second call.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) noexcept {
  // A length of 0 is an error rather than an empty result, because a return of 0 means failure.
  // Converting onto the same address would overwrite input not yet read.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
    return Fail(ERROR_INVALID_PARAMETER);
  const Page page = PageFor(CodePage);
  if (page == Page::Unsupported) return Fail(ERROR_INVALID_PARAMETER);
  // MB_PRECOMPOSED is accepted but changes nothing; only MB_ERR_INVALID_CHARS has an effect.
  if (dwFlags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);

  // With -1 the terminator is converted and counted as well, so "abc" returns 4.
  const std::size_t length =
      cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
  Sink<char16_t> sink(cchWideChar > 0 ? lpWideCharStr : nullptr,
                      static_cast<std::size_t>(cchWideChar));
  if (!DecodeBytes(page, reinterpret_cast<const unsigned char*>(lpMultiByteStr), length,
                   (dwFlags & MB_ERR_INVALID_CHARS) != 0, sink))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  // When the buffer is too small this returns 0, although the units that fitted have been written.
  return Finish(sink);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) noexcept {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))
    return Fail(ERROR_INVALID_PARAMETER);
  const Page page = PageFor(CodePage);
  if (page == Page::Unsupported) return Fail(ERROR_INVALID_PARAMETER);
  // WC_NO_BEST_FIT_CHARS needs no code of its own, as EncodeChar takes exact matches and does not
  // look for similar characters.
  if (dwFlags & ~(WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS))
    return Fail(ERROR_INVALID_FLAGS);

  EncodeOptions options;
  options.composite = (dwFlags & WC_COMPOSITECHECK) != 0;
  options.compositeDefault = (dwFlags & WC_DEFAULTCHAR) != 0;
  options.strictSurrogates = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
  // Only the first byte of the caller's string is used, and UTF-8 ignores it because U+FFFD marks
  // bad input there.
  if (lpDefaultChar && page != Page::Utf8) options.defaultChar = lpDefaultChar[0];

  std::size_t length = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[length]) ++length;
    // Includes the terminator in the conversion, as the narrow counterpart does for -1.
    ++length;
  } else {
    length = static_cast<std::size_t>(cchWideChar);
  }
  Sink<char> sink(cbMultiByte > 0 ? lpMultiByteStr : nullptr,
                  static_cast<std::size_t>(cbMultiByte));
  bool usedDefault = false;
  // Cleared before converting and set again only on success, so a conversion that fails leaves
  // FALSE even if it had substituted characters by then.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  if (!EncodeUtf16(page, lpWideCharStr, length, options, sink, usedDefault))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  const int result = Finish(sink);
  if (result && lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return result;
}

// Counts bytes, not characters: é in UTF-8 adds 2. A null pointer counts as empty.
int lstrlenA(LPCSTR lpString) noexcept {
  return lpString ? static_cast<int>(std::strlen(lpString)) : 0;
}

// Counts UTF-16 units, so a surrogate pair adds 2.
int lstrlenW(LPCWSTR lpString) noexcept {
  if (!lpString) return 0;
  int n = 0;
  while (lpString[n]) ++n;
  return n;
}

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) noexcept {
  // A null pointer sorts before any string, the empty one included, and two null pointers are
  // equal.
  if (!lpString1 || !lpString2) return Order(lpString1 != nullptr, lpString2 != nullptr);
  LowerBytes a(lpString1), b(lpString2);
  for (;;) {
    const unsigned x = a.Next(), y = b.Next();
    // Stops at the first difference or at the common end. The shorter string delivers 0 first and
    // so sorts before a longer one with the same beginning.
    if (x != y || x == 0) return Order(x, y);
  }
}

// Orders by UTF-16 unit, not by code point. A character beyond U+FFFF starts with a surrogate and
// sorts before U+E000-U+FFFF, while lstrcmpiA, which compares UTF-8 bytes, puts it after them.
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) noexcept {
  if (!lpString1 || !lpString2) return Order(lpString1 != nullptr, lpString2 != nullptr);
  for (std::size_t i = 0;; ++i) {
    const char16_t x = LowerUnit(lpString1[i]), y = LowerUnit(lpString2[i]);
    if (x != y || x == 0) return Order(x, y);
  }
}

namespace {

LPSTR CharCase(LPSTR lpsz, bool upper) {
  const auto value = reinterpret_cast<std::uintptr_t>(lpsz);
  // By Win32 convention a pointer value below 0x10000 is a single character, not an address, and
  // must not be dereferenced. 'a' (0x61) comes back as 0x41, null comes back as null, and values
  // from 0x80 up return unchanged because one such byte is no complete UTF-8 letter.
  if ((value >> 16) == 0) {
    auto c = static_cast<unsigned char>(value & 0x7F);
    if (value < 0x80) c = upper ? AsciiUpper(c) : AsciiLower(c);
    return reinterpret_cast<LPSTR>(value < 0x80 ? std::uintptr_t{c} : value);
  }
  // Works in place, so the string must be writable; its length in bytes stays the same.
  ChangeCase(reinterpret_cast<unsigned char*>(lpsz), std::strlen(lpsz), upper);
  return lpsz;
}

}  // namespace

LPSTR CharUpperA(LPSTR lpsz) noexcept { return CharCase(lpsz, true); }
LPSTR CharLowerA(LPSTR lpsz) noexcept { return CharCase(lpsz, false); }

// The length counts bytes, and the buffer needs no terminator: a zero byte inside it does not stop
// the change.
DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength) noexcept {
  if (!lpsz) return 0;
  ChangeCase(reinterpret_cast<unsigned char*>(lpsz), cchLength, true);
  return cchLength;
}

namespace platform {

// Returns how many bytes were used and adds no terminator. Values above U+10FFFF and surrogates
// are not checked here, so callers must pass decoded characters.
std::size_t EncodeUtf8(char32_t cp, char (&bytes)[4]) noexcept {
  const auto put = [&](std::size_t i, unsigned v) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(v));
  };
  if (cp < 0x80) {
    put(0, cp);
    return 1;
  }
  // U+00E9 gives C3 A9.
  if (cp < 0x800) {
    put(0, 0xC0 | (cp >> 6));
    put(1, 0x80 | (cp & 0x3F));
    return 2;
  }
  // U+20AC splits into 0x2, 0x02 and 0x2C, giving E2 82 AC.
  if (cp < 0x10000) {
    put(0, 0xE0 | (cp >> 12));
    put(1, 0x80 | ((cp >> 6) & 0x3F));
    put(2, 0x80 | (cp & 0x3F));
    return 3;
  }
  // U+1F600 gives F0 9F 98 80.
  put(0, 0xF0 | (cp >> 18));
  put(1, 0x80 | ((cp >> 12) & 0x3F));
  put(2, 0x80 | ((cp >> 6) & 0x3F));
  put(3, 0x80 | (cp & 0x3F));
  return 4;
}

// ASCII text (Base64, paths, numbers: most of what crosses the module boundary) is the same
// units in both forms, so it is copied without the two passes of the general conversion.
std::u16string Utf8ToUtf16(std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::u16string(utf8.begin(), utf8.end());
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  Sink<char16_t> measure(nullptr, 0);
  // Lenient decoding cannot fail, so the result is ignored here and in the second pass. Both
  // passes see the same input, so the string sized from the first holds exactly what the second
  // writes.
  DecodeBytes(Page::Utf8, s, utf8.size(), false, measure);
  std::u16string out(measure.Count(), u'\0');
  Sink<char16_t> sink(out.data(), out.size());
  DecodeBytes(Page::Utf8, s, utf8.size(), false, sink);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  if (std::all_of(utf16.begin(), utf16.end(), [](char16_t c) { return c < 0x80; }))
    return std::string(utf16.begin(), utf16.end());
  bool usedDefault = false;
  Sink<char> measure(nullptr, 0);
  // Default options tolerate lone surrogates, which come out as U+FFFD, so neither pass can fail,
  // and the usedDefault flag is dropped.
  EncodeUtf16(Page::Utf8, utf16.data(), utf16.size(), {}, measure, usedDefault);
  std::string out(measure.Count(), '\0');
  Sink<char> sink(out.data(), out.size());
  EncodeUtf16(Page::Utf8, utf16.data(), utf16.size(), {}, sink, usedDefault);
  return out;
}

std::optional<std::string> ToCodePage(std::string_view utf8, UINT cp) {
  const Page page = PageFor(cp);
  if (!IsSingleBytePage(page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  // Each character is one byte of the page: count the characters first, failing on any the
  // page cannot take.
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size(); ++count) {
    const Step step = DecodeUtf8(s + i, utf8.size() - i);
    // Strict on both counts: ill-formed UTF-8 fails, and so does U+0081 for 1252, which the
    // lenient WideCharToMultiByte would write as byte 0x81.
    if (!step.valid || EncodeChar(page, step.cp, true) < 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return std::nullopt;
    }
    i += step.length;
  }
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < utf8.size();) {
    const Step step = DecodeUtf8(s + i, utf8.size() - i);
    // The first pass has shown that every character has a byte, so -1 cannot occur here.
    out.push_back(static_cast<char>(EncodeChar(page, step.cp, true)));
    i += step.length;
  }
  return out;
}

std::optional<std::string> FromCodePage(std::string_view bytes, UINT cp) {
  const Page page = PageFor(cp);
  if (!IsSingleBytePage(page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // Runs twice, first to measure and then to fill, because the length changes: byte 0x80 of 1252
  // is the euro sign and takes three bytes in UTF-8.
  const auto convert = [&](Sink<char>& sink) {
    for (const char c : bytes) {
      const char16_t u = DecodeByte(page, static_cast<unsigned char>(c));
      // A byte without a character fails the whole conversion, unlike the lenient mode of
      // DecodeBytes, which keeps it as a control.
      if (u == kUndefined) return false;
      PutUtf8(sink, u);
    }
    return true;
  };
  Sink<char> measure(nullptr, 0);
  if (!convert(measure)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return std::nullopt;
  }
  std::string out(measure.Count(), '\0');
  Sink<char> sink(out.data(), out.size());
  convert(sink);
  return out;
}

}  // namespace platform
