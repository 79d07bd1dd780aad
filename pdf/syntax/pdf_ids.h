// Numbers of the PDF document library: value type codes, reading limits and the texts that
// stand in for stream data that cannot be decoded.
#pragma once

#include <cstdint>

// File offsets and lengths. Files of 2 GiB and more are refused at open, so every offset of an
// open file fits an int; the wider type keeps sums and numbers read from the file from wrapping.
using PDFoffset = std::int64_t;

// Type codes stored in every value (`ItemType`); 1 is not used.
inline constexpr int PDF_ITEM_UNSET = 0;
inline constexpr int PDF_ITEM_ARRAY = 2;
inline constexpr int PDF_ITEM_BOOLEAN = 3;
inline constexpr int PDF_ITEM_COMMENT = 4;
inline constexpr int PDF_ITEM_DICTIONARY = 5;
inline constexpr int PDF_ITEM_INDIRECT = 6;
inline constexpr int PDF_ITEM_NAME = 7;
inline constexpr int PDF_ITEM_NUMERIC = 8;
inline constexpr int PDF_ITEM_STREAM = 9;
inline constexpr int PDF_ITEM_STRING = 10;
inline constexpr int PDF_ITEM_TRAILER = 11;
inline constexpr int PDF_ITEM_XREF = 12;
inline constexpr int PDF_ITEM_OBJECT = 13;
inline constexpr int PDF_ITEM_FILE_INCLUDE = 14;
inline constexpr int PDF_ITEM_NULL = 15;

namespace qem::pdf {

// Files of this size and more are refused: offsets are 32-bit numbers in the model.
inline constexpr PDFoffset kMaxFileLength = PDFoffset{1} << 31;
// Block cache of the file reader.
inline constexpr int kBlockSize = 4096;
inline constexpr int kCacheSlots = 100;
// Arrays, dictionaries, objects and streams nested deeper than this read as length 0.
inline constexpr int kMaxNesting = 512;
// Inflation stops here (and at kMaxInflateRatio times the input); beyond, the stream has no data.
inline constexpr std::int64_t kMaxInflatedBytes = std::int64_t{256} << 20;
inline constexpr std::int64_t kMaxInflateRatio = 1000;
// Page and field trees deeper than this answer 0 or null.
inline constexpr int kMaxTreeDepth = 256;
// A name keeps this many bytes after its slash.
inline constexpr int kMaxNameBytes = 254;

// The texts that take the place of stream data that cannot be decoded.
inline constexpr const char* kUndecodableText = "Die Daten konnten nicht decodiert werden!";
inline constexpr const char* kZeroLengthText = "Die Daten haben die L\xC3\xA4nge 0!";

}  // namespace qem::pdf
