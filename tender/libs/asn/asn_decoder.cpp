// Value-to-text conversions by universal type.
#include "tender/libs/asn/asn_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <cryptopp/integer.h>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/base64.h"
#include "tender/libs/util/date_time.h"

namespace pelmo {
namespace {

using Units = std::u16string;

// Each octet becomes the code unit of the same value, as in Latin-1.
void widen(Units& out, const unsigned char* p, const unsigned char* e) {
  for (; p < e; ++p) out.push_back(*p);
}

// Keeps an undecodable octet recoverable as a surrogate pair at the end of the private range: 0x80
// becomes DBFF DE80, which is U+10FE80.
void escape(Units& out, unsigned char octet) {
  out.push_back(0xDBFF);
  out.push_back(static_cast<char16_t>(0xDE00 + octet));
}

void utf8(Units& out, const unsigned char* p, const unsigned char* e) {
  const unsigned char* lead = nullptr;
  int pending = 0;
  uint32_t value = 0;
  for (const unsigned char* q = p; q < e; ++q) {
    const unsigned char b = *q;
    if (pending) {
      if (b >= 0x80 && b <= 0xBF) {
        // Each continuation octet adds six bits: E2 82 AC runs through 0x2 and 0x82 to 0x20AC, the
        // euro sign.
        value = (value << 6) | (b & 0x3F);
        if (--pending == 0) {
          if (value < 0x10000) {
            out.push_back(static_cast<char16_t>(value));
          } else {
            // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step.
            // U+1F600 gives D83D DE00.
            out.push_back(static_cast<char16_t>((value >> 10) + 0xD7C0));
            out.push_back(static_cast<char16_t>(((value - 0x10000) & 0x3FF) | 0xDC00));
          }
        }
        continue;
      }
      escape(out, *lead);
      // The loop's own increment then moves to the octet after the lead. C3 41 thus gives an
      // escaped C3 followed by a plain A.
      q = lead;  // the octets after the lead are looked at again
      pending = 0;
      continue;
    }
    if (b < 0x80) {
      out.push_back(b);
    } else if (b >= 0xC0 && b <= 0xDF) {
      lead = q, pending = 1, value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      lead = q, pending = 2, value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
      lead = q, pending = 3, value = b & 0x07;
    } else {
      escape(out, b);
    }
  }
  // A sequence cut off by the end of the text is escaped octet by octet, lead included.
  if (pending)
    for (const unsigned char* q = lead; q < e; ++q) escape(out, *q);
}

// In T.61 an accent precedes its letter, and 0xC8 is the diaeresis: C8 61 becomes U+00E4. Letters
// not listed lose the accent, and a 0xC8 at the very end is dropped.
void t61(Units& out, const unsigned char* p, const unsigned char* e) {
  for (; p < e; ++p) {
    if (*p != 0xC8) {
      out.push_back(*p);
      continue;
    }
    if (p + 1 >= e) break;
    const unsigned char n = *++p;
    switch (n) {
      case 'A': out.push_back(0xC4); break;
      case 'O': out.push_back(0xD6); break;
      case 'U': out.push_back(0xDC); break;
      case 'a': out.push_back(0xE4); break;
      case 'o': out.push_back(0xF6); break;
      case 's': out.push_back(0xDF); break;
      case 'u': out.push_back(0xFC); break;
      default: out.push_back(n); break;
    }
  }
}

void ascii(Units& out, const std::string& text) {
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
}

void hex(Units& out, const unsigned char* p, const unsigned char* e, bool blanks) {
  static const char kDigits[] = "0123456789abcdef";
  for (; p < e; ++p) {
    out.push_back(kDigits[*p >> 4]);
    out.push_back(kDigits[*p & 15]);
    // The blank follows the last pair too: 0A FF gives "0a ff ".
    if (blanks) out.push_back(' ');
  }
}

// The pointer refers to the caller's local buffer, so a callback must copy what it wants to keep.
// No length is passed; the text ends at the first zero unit.
void deliver(Units& text, void* context, TextCallback callback) {
  if (callback) callback(context, text.c_str());
}

}  // namespace

void toHexText(const unsigned char* first, const unsigned char* last, void* context, TextCallback callback,
               bool blanks) {
  Units text;
  hex(text, first, last, blanks);
  deliver(text, context, callback);
}

// False means that the content could not be converted, and the callback is then not called. With a
// null callback the function still tells whether conversion works.
bool ASNDecoder::toText(void* context, TextCallback callback, int type, const unsigned char* p,
                        const unsigned char* e, bool oidNames) {
  // A null or reversed range is treated as empty content.
  if (!p || e < p) e = p;
  Units text;
  switch (type) {
    case 0:
    case 4: hex(text, p, e, true); break;
    case 1: ascii(text, (e > p && *p) ? "true" : "false"); break;
    case 2:
    case 10: {
      CryptoPP::Integer value;
      // The octets count as unsigned, so FF gives 255; empty content leaves the value at zero.
      if (e > p) value.Decode(p, static_cast<std::size_t>(e - p), CryptoPP::Integer::UNSIGNED);
      std::ostringstream s;
      s << value;
      std::string digits = s.str();
      // Crypto++ ends a decimal number with a dot, which is cut off here.
      digits = digits.substr(0, digits.find('.'));
      ascii(text, digits);
      break;
    }
    case 3: {
      // The first octet holds the number of unused bits at the end, so empty content is an error.
      // 06 40 yields 01000000 less six digits, which is "01".
      if (e <= p) return false;
      std::string bits;
      for (const unsigned char* q = p + 1; q < e; ++q)
        for (int b = 7; b >= 0; --b) bits.push_back((*q >> b) & 1 ? '1' : '0');
      // An unused-bit count beyond the bits present gives the empty text.
      bits.erase(bits.size() - std::min<std::size_t>(*p, bits.size()));
      ascii(text, bits);
      break;
    }
    // NULL has no content by definition; the asterisks make an element that has some stand out.
    case 5: ascii(text, e == p ? "NULL" : "*****NULL*****"); break;
    case 6: {
      OIDVector oid;
      if (!oid.decode(p, static_cast<unsigned>(e - p))) return false;
      ascii(text, oidNames ? OIDNameTree::nameOf(oid) : oid.toString());
      break;
    }
    case 12:
      // Empty content is refused for this type, while the other string types deliver an empty
      // text.
      if (e <= p) return false;
      utf8(text, p, e);
      break;
    case 20: t61(text, p, e); break;
    case 23:
    case 24: {
      DateTime t{};
      ASNUtil::decodeTime(t, p, e, type == 24);
      ascii(text, formatDateTime(t));
      break;
    }
    case 30:
      // High octet first; a single octet left at the end is ignored.
      for (const unsigned char* q = p; q + 1 < e; q += 2) text.push_back(static_cast<char16_t>(q[0] << 8 | q[1]));
      break;
    // The same units with the low octet first: 41 00 is A.
    case 256:
      for (const unsigned char* q = p; q + 1 < e; q += 2) text.push_back(static_cast<char16_t>(q[1] << 8 | q[0]));
      break;
    default: widen(text, p, e); break;
  }
  deliver(text, context, callback);
  return true;
}

namespace EncodedStringText {

bool toText(const EncodedString& value, void* context, TextCallback callback, bool oidNames) {
  const unsigned char* p = value.text;
  return ASNDecoder::toText(context, callback, value.asnType, p, p ? p + value.length : p, oidNames);
}

// Copies the raw octets whatever the type; toText is the one that converts.
std::string toString(const EncodedString& value) {
  return value.text ? std::string(reinterpret_cast<const char*>(value.text), static_cast<std::size_t>(value.length))
                    : std::string();
}

// The lambda copies the text while the buffer still exists. A failed conversion gives an empty
// string, just like an empty value.
std::u16string toWString(const EncodedString& value) {
  std::u16string out;
  toText(value, &out, [](void* c, const char16_t* t) { *static_cast<std::u16string*>(c) = t; }, false);
  return out;
}

}  // namespace EncodedStringText

namespace ASNUtil {

// Each call of field consumes its octets, so the calls must keep the order of the text. Missing or
// non-numeric octets count as 0: in 2401011200Z the seconds field meets only the Z and becomes 0.
// Whatever follows the seconds is not read.
bool decodeTime(DateTime& out, const unsigned char* p, const unsigned char* e, bool fourDigitYear) {
  auto field = [&](int width) {
    char text[21] = {};
    int n = 0;
    while (n < width && n < 20 && p < e) text[n++] = static_cast<char>(*p++);
    return std::atoi(text);
  };
  int year = field(fourDigitYear ? 4 : 2);
  // Two digits below 70 belong to the 2000s: 24 gives 2024 and 85 gives 1985.
  if (!fourDigitYear) year = (year < 70 ? year + 100 : year) + 1900;
  out.year = static_cast<uint16_t>(year);
  out.month = static_cast<uint16_t>(field(2));
  out.day = static_cast<uint8_t>(field(2));
  out.hour = static_cast<uint8_t>(field(2));
  out.minute = static_cast<uint8_t>(field(2));
  out.second = static_cast<uint8_t>(field(2));
  return true;
}

bool decodeHex(void* target, AppendCallback append, const char* text) {
  try {
    std::vector<unsigned char> bytes;
    int high = -1;
    for (const char* c = text; c && *c; ++c) {
      const unsigned char ch = static_cast<unsigned char>(*c);
      // Bytes 0x80 and above are skipped like blanks: the text is read as signed characters.
      if (ch <= 32 || ch >= 0x80) continue;
      int v;
      if (ch >= '0' && ch <= '9') v = ch - '0';
      else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
      else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
      else throw ASNException("intVal (error)");
      // high is -1 while no first digit is waiting, so blanks may stand even between the two
      // digits of an octet. A last digit without a partner is not passed on.
      if (high < 0) {
        high = v;
      } else {
        bytes.push_back(static_cast<unsigned char>(high << 4 | v));
        high = -1;
      }
    }
    // Called once, after the whole text has been parsed, so a wrong character leaves the target
    // untouched. A null text appends zero octets.
    if (append) append(target, bytes.data(), bytes.size());
    return true;
  } catch (const ASNException&) {
    return false;
  }
}

bool decodeHex(PelmoOutput_C sink, const char* text) {
  // The address of the local copy of sink is enough, as append runs before the inner call returns.
  return decodeHex(&sink, [](void* target, const unsigned char* data, std::size_t length) {
    writeOutput(*static_cast<PelmoOutput_C*>(target), data, static_cast<int>(length));
  }, text);
}

}  // namespace ASNUtil

std::string oidName(const OIDVector& oid) { return OIDNameTree::nameOf(oid); }

// Compares decoded OIDs with a fixed table; an OID that is not in it gives an empty string.
std::string digestAlgorithmName(const OIDVector& oid) {
  struct Digest {
    const char* dotted;
    const char* name;
  };
  static const Digest kDigests[] = {{"1.3.14.3.2.26", "SHA1"},
                                    {"2.16.840.1.101.3.4.2.1", "SHA256"},
                                    {"2.16.840.1.101.3.4.2.2", "SHA384"},
                                    {"2.16.840.1.101.3.4.2.3", "SHA512"},
                                    {"1.3.36.3.2.1", "RIPEMD160"}};
  for (const Digest& d : kDigests)
    if (OIDVector::fromDotted(d.dotted) == oid) return d.name;
  return {};
}

}  // namespace pelmo
