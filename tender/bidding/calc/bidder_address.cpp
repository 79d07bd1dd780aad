// The bidder's address in the award.
#include "tender/bidding/calc/bidder_address.h"

#include "tender/bidding/calc/element_values.h"
#include "platform/gaeb/model/element.h"

namespace tendrix {

namespace {

// Ties a record member to its element name, so that one table drives both reading and writing of
// the address and the two cannot drift apart.
struct Field {
  QString BidderAddress::*member;
  const char* name;
};

// In the record's order; the first eleven live in Address.
const Field kAddressFields[] = {
    {&BidderAddress::name1, "Name1"},     {&BidderAddress::name2, "Name2"},   {&BidderAddress::name3, "Name3"},
    {&BidderAddress::name4, "Name4"},     {&BidderAddress::street, "Street"}, {&BidderAddress::postcode, "PCode"},
    {&BidderAddress::town, "City"},       {&BidderAddress::contact, "Contact"}, {&BidderAddress::phone, "Phone"},
    {&BidderAddress::fax, "Fax"},         {&BidderAddress::email, "Email"}};
// These two sit directly under CTR, not in Address, and only writeBidderAddress goes through them.
const Field kContractorFields[] = {{&BidderAddress::officeNumber, "DPNo"}, {&BidderAddress::awardNumber, "AwardNo"}};

}  // namespace

// Compares with a default record; QString treats null and empty text as equal, so fields read as
// "" still count as empty.
bool BidderAddress::isEmpty() const { return *this == BidderAddress(); }

BidderAddress readBidderAddress(const GaebElement& anyElement) {
  BidderAddress address;
  const GaebElement* fields = pathOf(&documentRoot(anyElement), "Award/CTR/Address");
  if (!fields) return address;
  for (const Field& f : kAddressFields) address.*f.member = textOf(fields, f.name);
  // Only the exact text "0" is cleared; "00000" stays as it is.
  if (address.postcode == QStringLiteral("0")) address.postcode.clear();
  return address;
}

// Overwrites all fields: a record straight from readBidderAddress has no officeNumber or
// awardNumber, so writing it back unfilled blanks DPNo and AwardNo.
void writeBidderAddress(GaebElement& anyElement, const BidderAddress& address) {
  GaebElement* award = documentRoot(anyElement).FirstChild("Award");
  if (!award) return;
  GaebElement* contractor = award->GetOrCreate("CTR");
  GaebElement* fields = contractor->GetOrCreate("Address");
  for (const Field& f : kAddressFields) storeText(*fields, f.name, (address.*f.member).toStdString());
  for (const Field& f : kContractorFields) storeText(*contractor, f.name, (address.*f.member).toStdString());
}

}  // namespace tendrix
