// The program's pictures, drawn once and kept, looked up by file name: the folder pictures open
// and closed in red and green, the question marks in red and green, the three knock-out marks,
// the navigation arrows and the tool-bar pictures "filesave", "print" and "searchfind".
#pragma once

#include <QIcon>

namespace qacatalog {

// A null icon for a name it does not know. Needs the application object.
QIcon catalogueIcon(const char* name);

// The main colour of each picture (0xRRGGBB), for checks on screenshots.
inline constexpr unsigned kIconRed = 0xd01010;
inline constexpr unsigned kIconGreen = 0x10a010;
inline constexpr unsigned kIconGrey = 0x808080;

}  // namespace qacatalog
