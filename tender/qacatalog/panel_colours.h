// Dark red marks what still needs the bidder's attention.
#pragma once

#include <QColor>

namespace qacatalog {

inline const QColor kAttentionColour{132, 0, 0};

}  // namespace qacatalog
