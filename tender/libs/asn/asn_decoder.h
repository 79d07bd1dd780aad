// ASN.1 values as UTF-16 text, the two time types as DateTime, and hexadecimal input.
#pragma once

#include <string>

#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// Receives the finished zero-terminated text.
using TextCallback = void (*)(void* context, const char16_t* text);

namespace ASNDecoder {
// Converts the content octets of a value of the universal type; false only for an empty BIT
// STRING, an empty UTF8String and an undecodable OBJECT IDENTIFIER (callback not called).
bool toText(void* context, TextCallback callback, int type, const unsigned char* first,
            const unsigned char* last, bool oidNames);
}  // namespace ASNDecoder

// Two lowercase digits per octet, each followed by a blank when blanks is set.
void toHexText(const unsigned char* first, const unsigned char* last, void* context, TextCallback callback,
               bool blanks);

namespace EncodedStringText {
bool toText(const EncodedString& value, void* context, TextCallback callback, bool oidNames);
std::string toString(const EncodedString& value);
std::u16string toWString(const EncodedString& value);
}  // namespace EncodedStringText

namespace ASNUtil {
// Fixed-width fields with atoi; two-digit years below 70 are 20xx. Always true.
bool decodeTime(DateTime& out, const unsigned char* first, const unsigned char* last, bool fourDigitYear);
// Hex digits two by two, characters up to 32 and from 0x80 skipped; false (callback not called) for any other.
using AppendCallback = void (*)(void* target, const unsigned char* data, std::size_t length);
bool decodeHex(void* target, AppendCallback append, const char* text);
// The same into a sink: one write (also of no bytes) when the sink has a write entry.
bool decodeHex(PelmoOutput_C sink, const char* text);
}  // namespace ASNUtil

class OIDVector;
// The OID name tree's text: the deepest name with the numbers after it ("name+1+11"), numbers
// joined by '+' below an unknown first component ("+1+2+3"); never fails.
std::string oidName(const OIDVector& oid);
// "SHA1", "SHA256", "SHA384", "SHA512" or "RIPEMD160" for those digest identifiers, else "".
std::string digestAlgorithmName(const OIDVector& oid);

}  // namespace pelmo
