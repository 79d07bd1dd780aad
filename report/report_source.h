// What the kernel hands the report module for the tokens of its report call (0x80008002,
// 0x80008003): the caller's job object with the items the kernel keeps for it, and the verified
// CMS document with its verdict. The report reads these records, never a kernel object's
// layout; the kernel fills them (kernel/jobs/verify_job.cpp).
#pragma once

#include "core/base/data_item_list.h"
#include "core/cms/signed_data.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"

// The job wrapper of a token: its caller's job interface (null when the kernel keeps the items
// itself) and the items it keeps.
struct CqemReportJobSource {
  IqemJob* job = nullptr;
  CqemDataItemList* items = nullptr;
};

// The verified CMS object of a token: the document, its overall status and the certificate
// checks' summary (1 all passed, 0xC0000000 after a failed digest or signature).
struct CqemReportSignerSource {
  CqemSignedData* signedData = nullptr;
  DWORD overallStatus = 0;
  DWORD certificateSummary = 0;
};
