// The file-name rules that opening, saving and the close prompt share: the sibling file of the
// other exchange phase, and whether a name is a tender (x83) or a bid (x84) file name.
#pragma once

#include <QString>

namespace tendrix {

// GAEB format codes of the tender and of the bid.
enum class GaebFormat : int { None = 0, Gaeb90 = 1, Gaeb2000 = 2, DaXml = 3 };

// Folder and base name kept; the extension becomes X, P or D after its first letter (d for any
// other or none) followed by the phase ("83" or "84"). An empty path stays empty.
QString siblingFileName(const QString& path, const QString& phase);
// The last extension begins with ".", one of d, p, x (any case), then "83" / "84".
bool isTenderFileName(const QString& path);
bool isBidFileName(const QString& path);

}  // namespace tendrix
