// Data ids, job ids and texts of the data jobs and the signed-file jobs beyond those the
// signing frame names (platform/contract/signing_ids.h, kernel/base/kernel_ids.h). In a namespace of their own,
// so that a frame header naming the same item later does not collide.
#pragma once

#include "kernel/base/kernel_texts.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/os/types.h"

namespace qem::data_jobs {

// Job items.
using ::QEMJOB_NP_ALGDIGEST;
using ::QEMJOB_NP_DIGESTFORM;
using ::QEMJOB_NP_OUTPUTDATA;
using ::QEMJOB_NP_READERNAME;  // the reader of the card that signed
inline constexpr DWORD QEMJOB_NP_CALLER_TEXT = 0xF0030003u;  // the caller of a granted session
using ::QEMJOB_NP_JOB_SESSION;
using ::QEMJOB_NP_SIGNATUREFILENAME;
inline constexpr DWORD QEMJOB_NP_IDENTIFIEDTYPE = 0x00000011u;  // data item 17

// Jobs.
using ::QEMJOB_JOB_SIGNDIGEST_AUTH;  // SignDigest under the session rules

// The grant kind of a caller's session for the authentication job.
inline constexpr LONG kAuthenticationGrant = 3;

// Digest forms.
inline constexpr LONG kFormDigestInfo = 0;
inline constexpr LONG kFormBareDigest = -1;

// Message box styles of the closing messages.
inline constexpr UINT kStyleInformation = 0x40;
inline constexpr UINT kStyleWarning = 0x30;

// Closing messages and dialog texts.
inline constexpr UINT kTextSigned = kQemTextFileSigned;  // the file jobs' texts, kernel_texts.h
inline constexpr UINT kTextNotSigned = kQemTextFileFailed;
inline constexpr UINT kTextJoined = 827;
inline constexpr UINT kTextNotJoined = 828;
inline constexpr UINT kTextSplit = 829;
inline constexpr UINT kTextNotSplit = 830;
inline constexpr UINT kTextAllFiles = 4863;
inline constexpr UINT kTextSaveSignedFile = 4915;
inline constexpr UINT kTextSaveDataFile = 4916;
inline constexpr UINT kTextDocumentChanged = 5095;
inline constexpr UINT kTextSelfCheckFailed = 5096;

}  // namespace qem::data_jobs
