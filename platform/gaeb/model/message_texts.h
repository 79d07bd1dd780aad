// The German forms of the messages the library writes (in English) into its message lists, for
// programs that show the list to a German reader.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::gaeb {

// The German form of a message's text, with the parts it quotes (names, numbers, file content)
// put in as they stand, and the file's name a reader put before it ("name: message") kept; a
// text the table does not hold (a caller's own) comes back unchanged.
QEM_PLATFORM_API std::string GermanMessageText(std::string_view text);

}  // namespace platform::gaeb
