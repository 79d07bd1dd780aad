// The text lines that name the catalogue references of a description: service catalogue
// number (WICNo), standard-text number (StLNo) and the STLB-Bau catalogues.
#pragma once

#include <string_view>

#include <QString>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

// "Stl-Nr" and the number's characters in groups 2, 3 "/" 3, 2, 2, 2, 2, 1 at fixed places of
// a 31-character line; a number that ends inside a group ends the line after its last
// character; characters beyond the seventeenth are not shown.
QString standardTextNumber(std::string_view number);
// An STLBBauCtlg's CtlgName, VersDate, WCtg, Group and CostGrp joined by blanks; "" otherwise.
QString catalogueLine(const GaebElement* catalogue);
// "TLKNr <WICNo>" and the standard-text number, on one line; "" for no Description.
QString catalogueReference(const GaebElement* description);
// The same as lines each introduced by "\r\n", followed by the STLB-Bau catalogue lines; the
// standard-text line also goes to standardTextLine ("" without one).
QString catalogueReferenceLines(const GaebElement* description, QString& standardTextLine);

}  // namespace tendrix
