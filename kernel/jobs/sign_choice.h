// The values one signature's road settles and carries, from the job to the confirmation and
// the signer: the key (CqemSignerKey) and the road's record (CqemSignChoice). The job's items
// are the job's answers; nobody on the road reads back what the road wrote there.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCardEntry;
class CqemCardKeyEntry;
class CqemWrapIqemJob;

// The key a signature is made with, as the card list describes it.
struct CqemSignerKey {
  std::shared_ptr<CqemCardEntry> card;
  CqemCardKeyEntry* key = nullptr;  // the card's own entry
  CqemString certificateDer;
  DWORD defaultDigest = 0;  // suite digest id of the key record; 0 none
  CqemString scheme;        // "PKCS#1v1.5", "PKCS#1-PSS", "ISO 9796-2 DINSIG", or another text
};

// One signature as its road settles it, the one record the road carries from the job to the
// confirmation and the signer, so that neither reads back from the job what the road wrote
// there as its answer: the key found for the container (found: the look-up's result, 0 before
// one), the format word, whose option bits the confirmation's boxes may change, and the
// document the caller showed: its DER DigestInfo (the caller's, or the road's own SHA-256 of
// the file) and the file it must be. The signer compares the two when both are there.
struct CqemSignChoice {
  DWORD found = 0;
  CqemSignerKey key;
  DWORD format = 0;
  CqemString container;    // the key's container text; empty: the confirmation takes the job's
  CqemString inputFile;    // QEMJOB_NP_INPUTFILENAME as the road read it; empty: no check
  CqemString shownDigest;  // the shown document's DigestInfo; empty: no check
};

// The shown document as a job's caller gives it, into choice: QEMJOB_NP_DATADIGEST decoded
// (when present and not empty) and QEMJOB_NP_INPUTFILENAME with the jobs' quote rule. For the
// roads that hand the caller's values on unchanged.
void CqemReadShownDocument(CqemWrapIqemJob& job, CqemSignChoice& choice);
