// GAEB DA 2000 files to element trees and back: objects (#begin[Key] ... #end[Key]) become
// elements with children, keys ([Key]value[end]) elements with the value as text. Keyword
// spelling is kept as the file has it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::gaeb {
class GaebElement;
class GaebMessageList;
class GaebProgress;
}  // namespace platform::gaeb

namespace platform::gaeb::internal {

// The file's bytes in its character set (Zeichensatz ANSI = Windows-1252, OEM = CP850,
// UNICODE with a byte order mark; ANSI when missing). Null, with an error at its line and
// column, when the syntax is broken (an object closed by another key, a value without
// [end], text outside any key, nothing after the last #end, no #begin[GAEB] first).
std::unique_ptr<GaebElement> ReadDa2000(std::string_view bytes, GaebMessageList& messages,
                                        GaebProgress* progress);

// The tree as DA 2000 text in Windows-1252 with CR LF; characters the code page lacks are
// written as &#n; escapes.
std::string WriteDa2000(const GaebElement& root);

}  // namespace platform::gaeb::internal
