// Case folding for registry and profile names, which Windows compares without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace platform::internal {

// Upper-cases ASCII letters and the Latin-1 letters (U+00E0..U+00FE except U+00F7) of UTF-8
// text; every other byte stays. Equal folds mean "the same name".
std::string FoldName(std::string_view name);

// FoldName(a) == FoldName(b), without building the strings.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace platform::internal
