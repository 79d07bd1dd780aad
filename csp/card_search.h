// The card search of the signing road: whether the kernel has the card of a container's card
// number in a reader, checked on every signature.
//
// The card names of the last listing are kept with the kernel's card-change stamp; while the
// stamp has not moved, the kernel answers the stamp alone and the kept names stand for the
// listing. A signing job carries the stamp of a card the kept listing holds, and the kernel
// checks it before it signs (kQemCardListMoved when it moved): the card is then checked
// without a listing job of its own. Called under the provider lock.
#pragma once

#include <string>
#include <vector>

#include "platform/suite/jobserver/job_interface.h"

namespace csp {

class CqemCspCardSearch {
 public:
  // One card-listing job on jobObject (which stays for the caller's next job); false when the
  // number is not among the cards or a job call fails.
  bool Finds(IqemJob* jobObject, const std::string& cardNumber);
  // The stamp under which the kept listing holds the card; empty when it does not (or no
  // stamp is kept): the caller then searches first.
  std::string StampHolding(const std::string& cardNumber) const;
  // The kernel answered that the stamp moved: the next search lists anew.
  void Forget() noexcept;

 private:
  std::string m_stamp;
  std::vector<std::string> m_cardNumbers;
};

// The provider's search, whose kept listing all contexts share.
CqemCspCardSearch& CardSearch();

}  // namespace csp
