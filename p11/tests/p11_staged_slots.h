// The module's slot of a reader on the staged road: the kernel's readers in their order, each
// reader with a card a slot, counted from 1; 0 when the reader has none.
#pragma once

#include <cstdlib>
#include <string>

#include "connector/tests/staged_road.h"
#include "p11/p11_ids.h"
#include "p11/tests/p11_module.h"

namespace p11_test {

inline CK_SLOT_ID StagedSlotOf(qem::testing::StagedRoad& road, const std::string& reader) {
  CK_SLOT_ID found = 0;
  road.Run(QEMJOB_JOB_GETSCTINFO, {}, [&] {
    const int count = std::atoi(road.Item(QEMJOB_NP_SCT_COUNT).c_str());
    CK_SLOT_ID slot = 0;
    for (int n = 0; n < count; ++n) {
      if (std::atoi(road.Item(QEMJOB_NP_SCT_STATUS + n).c_str()) == 0) continue;
      ++slot;
      if (road.Item(QEMJOB_NP_SCT_NAME + n) == reader) found = slot;
    }
  });
  return found;
}

}  // namespace p11_test
