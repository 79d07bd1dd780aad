// Job id, data ids and answers of qem4CRL0's own job interface; the ids it shares with the other
// modules' jobs are in core/config/module_job_ids.h.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/os/types.h"

// The only job type.
inline constexpr LONG QEMJOB_JOB_CRLCHECK = 0;

// Data ids of the module besides the shared ones.
inline constexpr DWORD QEMJOB_NP_CRLFLAGS = 1u;
inline constexpr DWORD QEMJOB_NP_CRL_TIMEOUT =
    2u;  // the list download's time-out; the OCSP one is 0x80000400

// Check flag: a self-signed issuer settles the job without a list.
inline constexpr ULONGLONG kQemCrlSelfSignedSettles = 0x40u;
