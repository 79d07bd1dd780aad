// tendrix.ini: the per-user state of the bidding application as an XML document (root
// Tendrix; elements named 0 to 4 kept through the library's anyObject option): window
// rectangle, splitter and column sizes, search dialog positions, the bidder data kept in the
// settings and the four recent files.
#pragma once

#include <array>

#include <QPoint>
#include <QString>

#include "tender/bidding/calc/bidder_address.h"

namespace tendrix {

inline constexpr int kSettingsDefaultSize = 300;

struct TX_SettingsData {
  int left = 0, top = 0, right = -1, bottom = -1;
  int mainSize = kSettingsDefaultSize;    // MainSizes/0, read
  int mainSize1 = 0;                      // MainSizes/1, written only
  int tableSize = kSettingsDefaultSize;   // TableSizes/0
  int topSize = kSettingsDefaultSize;     // TopSizes/0, read
  int topSize1 = 0;                       // TopSizes/1, written only
  int bottomSize0 = 0, bottomSize1 = 0;   // BottomSizes, written only
  QPoint searchPos, extSearchPos;         // (0, 0): none
  BidderAddress bidder;                   // the first eleven texts are kept
  std::array<QString, 4> recentFiles;
};

// APPDATA/ZYL/Ten-Mark/tendrix.ini, APPDATA being the platform's CSIDL_APPDATA folder (the last
// level created when missing; APPDATA itself when ZYL is missing too; the working folder when
// the platform names no such folder).
QString settingsFilePath();
// True exactly when the document has a Main element; nothing else is read then.
bool loadSettingsFile(const QString& path, TX_SettingsData& data);
bool saveSettingsFile(const QString& path, const TX_SettingsData& data);
// The C library's atol: leading blanks and a sign, digits up to the first other character.
long settingsNumber(const QString& text);

}  // namespace tendrix
