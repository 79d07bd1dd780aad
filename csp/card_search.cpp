/*
 * Runs one kernel job per search, sending the last stamp along: an unchanged stamp lets the kept
 * numbers answer, any other has them read again from the same job. A signing caller takes its
 * stamp from StampHolding after a successful Finds, and calls Forget once the kernel reports a
 * move.
 */
#include "csp/card_search.h"

#include <algorithm>

#include "csp/csp_ids.h"
#include "csp/kernel_road.h"
#include "platform/automation/owned_variant.h"

namespace csp {

bool CqemCspCardSearch::Finds(IqemJob* jobObject, const std::string& cardNumber) {
  CqemCspJob job(jobObject);
  if (!CqemSucceeded(job.Open(QEMJOB_JOB_GETSCINFO)) ||
      !CqemSucceeded(job.PutText(kQemCardListStampItem, m_stamp)) ||
      !CqemSucceeded(job.Run(0))) {
    m_stamp.clear();  // no card, or no answer: the next search lists anew
    return false;
  }
  std::string stamp;
  if (!CqemSucceeded(job.GetText(kQemCardListStampItem, stamp))) stamp.clear();
  // Two empty stamps are equal, so without the empty test a first search answered without a stamp
  // would take the empty list as current.
  if (stamp.empty() || stamp != m_stamp) {
    m_stamp.clear();
    m_cardNumbers.clear();
    platform::OwnedVariant count;
    if (!CqemSucceeded(job.Get(kItemCardCount, count)) || count->vt != VT_I4) return false;
    for (LONG i = 0; i < count->lVal; ++i) {
      std::string number;
      if (CqemSucceeded(job.GetText(QEMJOB_NP_SC_NAME + static_cast<DWORD>(i), number)))
        m_cardNumbers.push_back(std::move(number));
    }
    // Set last, so a failed count above leaves no stamp vouching for the emptied list.
    m_stamp = std::move(stamp);
  }
  return std::find(m_cardNumbers.begin(), m_cardNumbers.end(), cardNumber) != m_cardNumbers.end();
}

std::string CqemCspCardSearch::StampHolding(const std::string& cardNumber) const {
  // Numbers can outlive their stamp when a job in Finds fails, so finding the number alone is not
  // enough.
  if (m_stamp.empty() ||
      std::find(m_cardNumbers.begin(), m_cardNumbers.end(), cardNumber) == m_cardNumbers.end())
    return {};
  return m_stamp;
}

void CqemCspCardSearch::Forget() noexcept {
  m_stamp.clear();
  m_cardNumbers.clear();
}

CqemCspCardSearch& CardSearch() {
  static CqemCspCardSearch search;
  return search;
}

}  // namespace csp
