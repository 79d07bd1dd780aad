// Export of the working document, or of one top-level section of its bill: as tender (phase
// 83, bidder entries removed) or bid (phase 84) in GAEB 90, GAEB 2000 or DA XML 3.1, or as a
// CSV list of every item. An export works on a copy and writes through a temporary file; the
// working document keeps its paths, formats and modified flag.
#pragma once

#include <functional>
#include <string>

#include <QString>

namespace platform::gaeb {
class GaebElement;
class GaebProgress;
class GXML_GAEB;
}  // namespace platform::gaeb

namespace tendrix {

using platform::gaeb::GaebElement;
struct TX_CalcSettings;

// Result codes of the export dialog.
inline constexpr int kExportCancelled = 0;
inline constexpr int kExport83Gaeb90 = 4;
inline constexpr int kExport84Gaeb90 = 5;
inline constexpr int kExport83Gaeb2000 = 6;
inline constexpr int kExport84Gaeb2000 = 7;
inline constexpr int kExport83Xml = 8;
inline constexpr int kExport84Xml = 9;
inline constexpr int kExportCsv = 10;

struct TX_ExportKind {
  int code = 0;
  const char* filter = "";
  const char* caption = "";  // translated in the context "TX_DateiOperationen"
  const char* extension = "";
};

// The kind of a code 4 to 10; null for any other.
const TX_ExportKind* exportKind(int code);

// The range's name: a section's RNoPart and label, else the bill's Name and label; line
// breaks become blanks. Without a section the BoQInfo is created when missing.
QString exportRangeName(platform::gaeb::GXML_GAEB& document, const GaebElement* section);
// The proposed file name: "%", "/", "\\", ":", "?", "*", "&", "§" removed, points made blanks,
// double blanks single, the code's extension appended.
QString exportFileName(const QString& rangeName, int code);

// Below Award/BoQ/BoQBody only the section with that ID stays; an empty id changes nothing.
void keepOnlySection(platform::gaeb::GXML_GAEB& document, const std::string& sectionId);
// The first item or surcharge item below start whose RefRNo names no item or surcharge item
// of the document; null when every reference is found.
GaebElement* findDanglingReference(platform::gaeb::GXML_GAEB& document, GaebElement& start);

// Writes the copy of the working document for a GAEB code (4 to 9) to path; with a section
// only that section stays; askDangling is asked (codes 6 and 8 with a section) about an item
// whose reference is gone and false ends the export unwritten (written stays false, the result
// is true). The protocol of a failed write goes to protocol. The result: false when the write
// failed.
bool exportGaeb(const platform::gaeb::GXML_GAEB& working, int code, const GaebElement* section, const QString& path,
                const std::function<bool(const GaebElement& item)>& askDangling, QString& protocol, bool& written,
                platform::gaeb::GaebProgress* progress);

// One CSV line of an item: eight fields, each quoted with its quotes doubled and followed by
// ";", then CR LF.
std::string csvLine(const GaebElement& item);
// Every item of the document, in order, as CSV (UTF-8) through a temporary file; a file that
// cannot be written adds an error naming it to the document's messages.
bool exportCsv(platform::gaeb::GXML_GAEB& document, const QString& path, platform::gaeb::GaebProgress* progress);

}  // namespace tendrix
