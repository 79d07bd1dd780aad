// The kernel window's command ids and the choices its commands make.
//
// A WM_COMMAND's wParam: the high byte of the low word selects the command, the low byte is
// the reader index where the command needs one.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

inline constexpr UINT kQemCommandCardClient = 0x1400;     // install folder + qemSCC.exe
inline constexpr UINT kQemCommandLoader = 0x1500;         // install folder + qemSOL.exe
inline constexpr UINT kQemCommandSheet = 0x1600;          // + 0: product, + index: reader
inline constexpr UINT kQemCommandOptions = 0x1700;        // options sheet
inline constexpr UINT kQemCommandExit = 0x1800;           // CqemKernelExit
inline constexpr UINT kQemCommandAbout = 0x1900;          // about box
inline constexpr UINT kQemCommandExport = 0x2000;         // + index: the card's certificates
inline constexpr UINT kQemCommandHelp = 0x2100;           // qemHelp
inline constexpr UINT kQemCommandCardAssistant = 0x2200;  // + index: qemSCA "<display name>"
// The tray's kernel menu entries that start the card client and the loader.
inline constexpr LONG kQemMenuCardClient = 5120;
inline constexpr LONG kQemMenuLoader = 5376;

// One argument as the command-line rules read it back: quoted when it is empty or holds blanks
// or quotes, with its quotes and the backslashes before them escaped.
std::string CqemQuoteArgument(const std::string& argument);

// The pages a property sheet command shows, by class name, and the title's language text:
// 0x1600 the product sheet; 0x1600 + index the reader's (nothing without a token entry there),
// with the card's pages when it holds a card with PIN or key entries; 0x1700 the options, with
// the two card pages only when card-OS and card-application modules are loaded.
struct CqemSheetChoice {
  UINT titleText = 0;
  std::vector<const char*> pages;
};
CqemSheetChoice CqemKernelSheetPages(UINT command);
