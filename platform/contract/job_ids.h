// Job ids that several layers share (header-only, below every layer). The jobs the core sends to
// modules are in core/config/module_job_ids.h, the kernel's own in kernel/base/kernel_ids.h.
#pragma once

#include "platform/os/types.h"

// The XML-signature component's job on a file: its records (QEMJOB_NP_XMLRECORDS).
inline constexpr DWORD QEMJOB_JOB_XMLSIG_RECORDS = 0x5001u;

// The second connector's jobs: a DigestInfo's signature, the token's selection and its release.
inline constexpr DWORD QEMJOB_JOB_SIGN_DIGEST = 0x2001u;
inline constexpr DWORD QEMJOB_JOB_SECOND_OPEN = 0x2901u;
inline constexpr DWORD QEMJOB_JOB_SECOND_CLOSE = 0x2902u;

// The kernel's jobs that the connector, the providers and the token modules open: a digest
// signed under the session rules (the authentication key), a raw key operation (the SigG
// signature job) and the report of the readers and their cards.
inline constexpr DWORD QEMJOB_JOB_SIGNDIGEST_AUTH = 0x200Fu;
inline constexpr DWORD QEMJOB_JOB_SIGGSIGNATURE = 0x2501u;
inline constexpr DWORD QEMJOB_JOB_GETSCTINFO = 0x3201u;
