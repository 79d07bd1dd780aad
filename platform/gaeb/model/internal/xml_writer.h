// XML serialisation of element trees: escaped texts and attributes, element-only content
// indented, mixed content and the text markup written as it stands (so reading it back gives
// the same tree).
#pragma once

#include <string>

namespace platform::gaeb {
class GaebElement;
}

namespace platform::gaeb::internal {

struct WriteSettings {
  bool freeNames = false;  // element names through EncodeName
};

// The element and everything below it; false when an element name is no legal XML name
// (and free names are off) or a comment holds "--".
bool SerializeElement(const GaebElement& element, const WriteSettings& settings, std::string& out);
// The children only, inline.
bool SerializeContent(const GaebElement& element, const WriteSettings& settings, std::string& out);

void AppendEscaped(std::string& out, std::string_view text, bool attribute);

}  // namespace platform::gaeb::internal
