// The card search of the signing road: whether the kernel has the card of a container's card
// number in a reader, asked on every signature.
//
// The card names of the last listing are kept with the kernel's card-change stamp; while the
// stamp has not moved, the kernel answers the stamp alone and the kept names stand for the
// listing. Called under the provider lock.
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

 private:
  std::string m_stamp;
  std::vector<std::string> m_cardNumbers;
};

// The provider's search, whose kept listing all contexts share.
CqemCspCardSearch& CardSearch();

}  // namespace csp
