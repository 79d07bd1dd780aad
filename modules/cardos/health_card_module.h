// The module record both health-card modules share: their jobs, the serial from EF.GDO, the
// larger job record, recognition by application. They differ in names, order key, ATRs, command
// set and host queries.
#pragma once

#include <iterator>
#include <span>

#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/card_os_sets.h"

namespace qem::cardos {

inline constexpr DWORD kHealthCardJobTypes[] = {
    QEMJOB_JOB_CHECKPIN,  QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN, QEMJOB_JOB_UNBLOCKPIN,
    QEMJOB_JOB_SETPIN,    QEMJOB_JOB_SIGN,      QEMJOB_JOB_DECIPHER};

constexpr CqemCardOsModule HealthCardModule(
    const char* fileName, const char* description, DWORD order, std::span<const CqemAtrEntry> atrs,
    DWORD (*run)(CqemCardOsJob&, CqemCardChannel&, LONG*), DWORD (*recognise)(CqemCardChannel&),
    bool (*hostQuery)(DWORD, CqemCardChannel&, std::string&)) {
  return {
      fileName,
      description,
      order,
      atrs.data(),
      atrs.size(),
      kHealthCardJobTypes,
      std::size(kHealthCardJobTypes),
      run,
      ReadHealthCardSerial,
      /*serialMissingFails=*/true,
      /*largeRecord=*/true,  // the four PIN numbers; no container
      /*nullStatusResult=*/QEM_E_NULL_POINTER,
      /*onInitialize=*/nullptr,
      recognise,
      hostQuery,
  };
}

}  // namespace qem::cardos
