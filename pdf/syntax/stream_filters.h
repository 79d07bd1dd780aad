// The decoding helpers of streams: the escaped form in which decoded data travel, bounded
// inflation and the PNG "Up" predictor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every backslash, byte below 0x20 or above 0x7E as a backslash and three octal digits.
std::string EscapeBytes(const void* bytes, std::size_t count);
// Back to bytes: a backslash and the three characters after it give one byte; the count of
// bytes, written to output (at most capacity of them) when it is not null.
std::size_t DecodeOctalEscapes(unsigned char* output, std::size_t capacity, std::string_view text);
std::string DecodeOctalEscapes(std::string_view text);

// The inflated bytes of zlib data. Corrupt data give what was produced; output beyond
// 256 MiB or 1000 times the input gives no data at all (empty).
std::string InflateBounded(std::string_view input);

// Rows of columns + 1 bytes (a filter-type byte, then the data) un-filtered with the Up rule
// whatever the filter-type byte says; the rows without their filter-type bytes.
std::string RemoveUpPredictor(std::string_view data, std::int64_t columns);
