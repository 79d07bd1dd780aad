// The bidder's address in the award (Award/CTR): read when a file is opened or a bid is
// imported, written from the settings' bidder data and from the bidder form.
#pragma once

#include <QString>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

struct BidderAddress {
  QString name1, name2, name3, name4;  // Address/Name1..Name4
  QString street;                      // Address/Street
  QString postcode;                    // Address/PCode
  QString town;                        // Address/City
  QString contact;                     // Address/Contact
  QString phone;                       // Address/Phone
  QString fax;                         // Address/Fax
  QString email;                       // Address/Email
  QString officeNumber;                // CTR/DPNo
  QString awardNumber;                 // CTR/AwardNo

  bool isEmpty() const;
  bool operator==(const BidderAddress&) const = default;
};

// Fields 1 to 11 from Award/CTR/Address (a postcode "0" reads as empty); the last two stay
// empty. Empty without Award, CTR or Address.
BidderAddress readBidderAddress(const GaebElement& anyElement);
// All thirteen fields, creating CTR, Address and every element (empty ones too); nothing
// without an Award.
void writeBidderAddress(GaebElement& anyElement, const BidderAddress& address);

}  // namespace tendrix
