// The RTF of DA 2000 texts, as far as bills use it: paragraphs, line breaks, code-page
// characters, and the bookmarks of text complements (TAnn / TBnn around caption, field and
// tail, Feldnn around the field). Exported for the GAEB converter, which copies bidder
// complements between DA 2000 texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/export.h"

namespace platform::gaeb::internal {

struct TextPiece {
  bool complement = false;
  std::string text;     // plain text: paragraphs separated by '\n' (not a complement)
  std::string mark;     // complement: the nn of TAnn/TBnn
  bool bidder = false;  // TB (bidder) or TA (owner)
  std::string caption, body, tail;
};

// Plain text (no "{\rtf") gives one piece; RTF its pieces in order.
QEM_PLATFORM_API std::vector<TextPiece> ParseGaebText(std::string_view value);
// The pieces as a DA 2000 value: plain text without complements, RTF with them.
QEM_PLATFORM_API std::string MakeGaebText(const std::vector<TextPiece>& pieces);

}  // namespace platform::gaeb::internal
