// Character classes, tokens and keyword searches over the document file and over text.
//
// Every function stops at the end of the file (or text): the end ends a token and is neither
// white space nor a keyword.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/syntax/pdf_ids.h"

class CPDFvFile;

// The bytes 0, 9, 10, 12, 13 and 32.
bool IsWhiteSpace(int byte);
// IsWhiteSpace of the character's low 8 bits.
bool IsPDFWhiteSpace(int character);
// The byte of a name escape "#XY" (X and Y hexadecimal digits, either case): 0 for a null text,
// a text that does not start with '#', or a character after it that is no hexadecimal digit.
unsigned char DecodePDFHexEscape(const char* text);
// "()<>[]{}/%" and the byte 0.
bool IsDelimiter(int byte);
// False beyond the end of the file.
bool IsWhiteSpaceAt(CPDFvFile* file, PDFoffset offset);
bool IsDelimiterAt(CPDFvFile* file, PDFoffset offset);
// The byte at the offset, -1 beyond the end or without a file.
int ReadByteAt(PDFoffset offset, CPDFvFile* file);

// Consecutive white-space bytes from the offset (0 when there is none).
PDFoffset SkipWhiteSpace(PDFoffset offset, CPDFvFile* file);
// The leading decimal digits of the next 20 bytes: their count, their value through value (0
// without digits; saturates instead of wrapping).
int ReadDigitsAt(PDFoffset offset, CPDFvFile* file, std::int64_t& value);
// The token at the offset (up to white space, a delimiter or the end): its length; at most
// keep bytes of it are stored in token.
PDFoffset ReadTokenAt(PDFoffset offset, CPDFvFile* file, std::string& token, std::size_t keep = 64);

// True when the file holds the text at the offset, name escapes decoded first. False for an
// empty text, no file, or an offset at or past the end.
bool MatchAt(std::string_view text, PDFoffset offset, CPDFvFile* file);
// Forward: the first occurrence at or after the offset; backward: the last one that starts
// before it. 0 when there is none (so an occurrence at offset 0 cannot be reported).
PDFoffset FindInFile(std::string_view text, PDFoffset offset, CPDFvFile* file, bool forward);

// Every occurrence of each text that starts at or after the offset, in file order, found in
// one pass over the file (name escapes decoded as for FindInFile). An occurrence less than 5
// bytes behind the previous one of the same text is skipped, as a search restarted 5 bytes
// behind each hit would skip it.
std::vector<std::vector<PDFoffset>> FindAllInFile(const std::vector<std::string_view>& texts, PDFoffset offset,
                                                  CPDFvFile* file);

// Decodes the name escapes (#hh, not #00) of the names in the buffer in place; a decoded name
// is padded with blanks at its end, so the buffer keeps its length and its offsets.
void DecodeNameEscapes(char* buffer, std::size_t count);
void DecodeNameEscapes(std::string& buffer);

// Text helpers: the count of leading white-space characters; the first token (up to white
// space, a delimiter or the end) of the text.
std::size_t LeadingWhiteSpace(std::string_view text);
std::string_view LeadingToken(std::string_view text);
void TrimLeadingWhiteSpace(std::string& text);

// A token read as a number the way the C library reads one: the leading numeric part, 0 without
// one, independent of the locale; integers saturate to the int range.
int TokenToInt(std::string_view token);
double TokenToReal(std::string_view token);
