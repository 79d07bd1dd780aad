// Text complements (TextComplement) of a description in document order: the one list that
// completeness counts and that the rich text numbers its bidder links by. DA XML 3.3 places
// complements directly in DetailTxt and also inside its text parts, so both are found; a
// complement is never searched for further complements.
#pragma once

#include <vector>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

// Kind "Bidder", ASCII letter case ignored; every other complement is the client's.
bool isBidderComplement(const GaebElement& complement);
// Description/CompleteText/DetailTxt, or null when a link is missing or it is no Description.
GaebElement* detailTextOf(const GaebElement* description);
// Every TextComplement below the element, in document order.
std::vector<GaebElement*> complementsBelow(const GaebElement& element);

}  // namespace tendrix
