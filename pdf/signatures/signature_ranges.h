// The byte ranges of a PDF signature checked against the file they name, and the length of
// the signature value that the zeros of its placeholder follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qem::pdf {

// The length of the BER (or DER) element at the start of bytes: definite lengths read, an
// indefinite length followed through its inner elements to its end-of-contents octets; 0 when
// the bytes hold no complete element.
std::size_t BerElementLength(std::string_view bytes);

// True when the ranges [start1 length1 start2 length2] describe the file: the first starts at
// 0, both lie within the file and do not overlap, and the hole between them is exactly one
// hexadecimal string (its delimiters, none inside) that follows a /Contents key. With
// contentsStart at 0 or more the hole must also be that string as the parser placed it (start
// and length, delimiters included). Whether the string holds only hexadecimal digits is the
// value's matter (HoleIsHexadecimal).
bool RangesDescribeFile(const std::int64_t ranges[4], std::string_view file, std::int64_t contentsStart = -1,
                        std::int64_t contentsLength = -1);

// True when the string in the hole of ranges that describe the file holds hexadecimal digits
// and white space only.
bool HoleIsHexadecimal(const std::int64_t ranges[4], std::string_view file);

// True when the hexadecimal string at `start` (`length` bytes with its delimiters) is a
// placeholder no signature value was written into: its first byte is 00 (a signature's value
// starts with a tag, never with 00), or it holds fewer than three bytes. The viewer lists such a
// field as unsigned by the same rule.
bool StringIsUnfilled(std::string_view file, std::int64_t start, std::int64_t length);

// The bytes of the hexadecimal string in the hole (white space skipped), cut where the BER
// element ends; the trailing zero bytes are cut only when the value is no complete element.
std::string SignatureValueInHole(std::string_view file, std::int64_t holeStart, std::int64_t holeEnd);

// True when nothing but white space follows offset `end` of the file.
bool OnlyWhiteSpaceAfter(std::string_view file, std::int64_t end);

}  // namespace qem::pdf
