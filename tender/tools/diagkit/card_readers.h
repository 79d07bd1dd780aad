// The support tool's reader step: every terminal the card library knows through CT-API and
// PC/SC, opened, read and closed again, as report entries.
#pragma once

#include <vector>

#include "tender/tools/diagkit/card_library.h"
#include "tender/tools/diagkit/reader_entry.h"

namespace diagkit {

// The report's reader table holds this many; further terminals are not opened.
inline constexpr std::size_t kMaxReaders = 10;

std::vector<ReaderEntry> listReaders(CCardLibrary& library);

}  // namespace diagkit
