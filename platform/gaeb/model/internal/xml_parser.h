// The XML parser under both the DA XML reader and markup parsing: UTF-8 input without NUL, no
// document type declarations, no entities but the five predefined ones and character
// references, no network; every failure answers its line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::gaeb {
class GaebElement;
class GaebProgress;
}  // namespace platform::gaeb

namespace platform::gaeb::internal {

// How deep elements may nest (the root is level 1): far beyond any bill or text markup, and
// shallow enough for the converters and writers that walk a tree level by level.
inline constexpr std::size_t kMaxNesting = 256;

struct ParseFailure {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string text;
};

struct ParseSettings {
  bool freeNames = false;             // decode _xHHHH_ escapes in element names
  GaebProgress* progress = nullptr;   // told the bytes done, in 0..100
  std::uint32_t firstLine = 1;        // the line the text starts on in its file
  // Told now and then that the input below that byte is read (failures may look back, at a
  // cost): a mapped file gives those pages back.
  std::function<void(const char*)> released;
};

// A whole document: exactly one root element, optional declaration, comments and processing
// instructions around it. Null, with the failure filled, when the text is not well-formed or
// holds a DOCTYPE.
std::unique_ptr<GaebElement> ParseDocument(std::string_view utf8, const ParseSettings& settings,
                                           ParseFailure& failure);

// Both refuse bytes that are not UTF-8 and elements nested deeper than kMaxNesting.

// Content: texts and elements, appended to into; false, with into unchanged, on failure.
bool ParseContent(std::string_view utf8, GaebElement& into, ParseFailure& failure);

// Legal XML names (ASCII-restricted where it matters: a name starts with a letter, '_' or a
// non-ASCII byte, and goes on with those, digits, '.', '-' and ':').
bool IsXmlName(std::string_view name);
// The free-name encoding of element names: characters that may not stand where they are
// become _xHHHH_ (and a literal "_x" becomes _x005F_x), and back.
std::string EncodeName(std::string_view name);
std::string DecodeName(std::string_view name);

}  // namespace platform::gaeb::internal
