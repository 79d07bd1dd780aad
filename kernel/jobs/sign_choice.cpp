// The shown document as a job's caller hands it to the signing road.
#include "kernel/jobs/sign_choice.h"

#include "core/base/result_codes.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/item_quotes.h"
#include "platform/contract/item_ids.h"

void CqemReadShownDocument(CqemWrapIqemJob& job, CqemSignChoice& choice) {
  choice.shownDigest.Free();
  choice.inputFile.Free();
  CqemString text;
  if (CqemSucceeded(job.GetString(QEMJOB_NP_DATADIGEST, text)) && !text.IsEmpty())
    static_cast<void>(choice.shownDigest.Base64Decode(text));
  static_cast<void>(job.GetString(QEMJOB_NP_INPUTFILENAME, choice.inputFile));
  CqemUnquoteItem(choice.inputFile);
}
