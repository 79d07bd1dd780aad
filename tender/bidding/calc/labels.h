// Labels of bill-of-quantities nodes shared by the views: the ordinal number (OZ) of an item,
// surcharge item or category after the bill's breakdown, the one-line short text of a
// description, and the kind and name of a catalogue. Reading only.
#pragma once

#include <QString>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

class TX_Labels final {
 public:
  // The RNoPart of the category on that level (0 to 4, directly in the bill's body = 0) that
  // is the node or encloses it; false and "" when there is none.
  static bool ordinalPart(const GaebElement& node, int level, QString& out);
  // The parts of the breakdown (BoQBkdn) joined by points, unpadded; a missing part gives a
  // blank without a point, trailing ones removed.
  static QString ordinalNumber(const GaebElement* node);
  // A category on level 0 of a bill whose first breakdown level is "Lot".
  static bool isLotLevel(const GaebElement* node);
  // The outline text, else the detail text's first line (cut at CR, else LF), else its first
  // 60 characters and " ...".
  static QString shortText(const GaebElement* description);
  // "KatKgr", "KatLkt", "KatLB" or "KatKtr" by the CtlgType of the bill's Ctlg with that
  // CtlgID (letter case ignored); "" otherwise.
  static QString catalogueKind(const GaebElement& anyElement, const QString& catalogueId);
  static QString catalogueName(const GaebElement& anyElement, const QString& catalogueId);
  static QString numberText(int number) { return QString::number(number); }
  // Level 0 to 4 of a category by its depth, -1 for other depths or other elements.
  static int categoryLevel(const GaebElement& node);
};

// True when two ordinal numbers name the same node: both present, trailing blanks dropped,
// other blanks read as "0", letter case ignored ("1. 10" and "1.010" match).
bool compareOz(const QString& a, const QString& b);

}  // namespace tendrix
