// Numbers the connector's callers and the job server share: job ids, data ids, flag bits.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"

namespace qem::cnn {

// Jobs: the kernel's and the second connector's are the contract's (platform/contract/job_ids.h,
// token_ids.h), spelled here as the connector's code reads them; the connector's own follow.
inline constexpr DWORD kJobExit = QEMJOB_JOB_EXIT;
inline constexpr DWORD kJobDigestFile = QEMJOB_JOB_DIGESTFILE;
inline constexpr DWORD kJobDigestData = QEMJOB_JOB_DIGESTDATA;
inline constexpr DWORD kJobIdentifyFile = QEMJOB_JOB_IDENTIFYFILE;
inline constexpr DWORD kJobSignFile = QEMJOB_JOB_SIGNFILE;
inline constexpr DWORD kJobSignDigest = QEMJOB_JOB_SIGN_DIGEST;
inline constexpr DWORD kJobSignData = QEMJOB_JOB_SIGNDATA;
inline constexpr DWORD kJobVerifyFile = QEMJOB_JOB_VERIFYFILE;
inline constexpr DWORD kJobVerifyFileReport = QEMJOB_JOB_VERIFYFILE_REPORT;
inline constexpr DWORD kJobSecondOpen = QEMJOB_JOB_SECOND_OPEN;
inline constexpr DWORD kJobSecondClose = QEMJOB_JOB_SECOND_CLOSE;
inline constexpr DWORD kJobDetach = QEMJOB_JOB_DETACH;
// The connector's own jobs, answered by the connector itself (their numbers: job_ids.h).
inline constexpr DWORD kJobKernelInfo = QEMJOB_JOB_CONNECTOR_KERNELINFO;
inline constexpr DWORD kJobCardSessionOpen = QEMJOB_JOB_CARD_SESSION_OPEN;
inline constexpr DWORD kJobCardSessionClose = QEMJOB_JOB_CARD_SESSION_CLOSE;
inline constexpr DWORD kJobCertificateInfo = QEMJOB_JOB_CERTIFICATE_INFO;
inline constexpr DWORD kJobAssemblePkcs7 = QEMJOB_JOB_ASSEMBLE_PKCS7;
inline constexpr DWORD kJobXml = QEMJOB_JOB_XML_CANONICAL;

// Data items: the suite's names (core/config/module_job_ids.h, platform/contract/item_ids.h).

// A data id with this bit is accepted for every job.
inline constexpr DWORD kItemAnyJobBit = 0x08000000;

// Flags.
inline constexpr DWORD kFlagLocalMode = 0x40000000;
// QEMJOB_NP_DIGESTFORM with this value switches the DigestInfo wrapping off.
inline constexpr DWORD kWrapOff = 0xFFFFFFFF;
// The input of job 0x200F: exactly this many bytes once base64-decoded.
inline constexpr DWORD kAuthDigestLength = 36;

// Options.
inline constexpr DWORD kOptionHashAlgorithm = 0x50;

}  // namespace qem::cnn

// The job server cannot be reached (not registered, not creatable, another thread), or the
// job layer already holds an open job.
inline constexpr DWORD QEM_E_NO_JOB_SERVER = 0xE100FFF2u;

namespace qem::cnn {

// Kernel jobs the connector runs for the card jobs.
inline constexpr DWORD kJobTokenInfo = QEMJOB_JOB_GETSCINFO;
inline constexpr DWORD kJobCardTransmit = QEMJOB_JOB_SC_TRANSMIT;
// Jobs a card session lets through.
inline constexpr DWORD kJobDevelopFile = QEMJOB_JOB_DEVELOPEFILE;

// The token's usage number (+ n: token n): the kernel gives the first byte of the certificate's
// KeyUsage, in which nonRepudiation (0x40) marks the signature key of a card.
// QEMJOB_NP_TOKEN_USAGE: platform/contract/token_ids.h.
inline constexpr DWORD kUsageSigningBit = 0x40;
// The PIN verification's flags of the local card job.
inline constexpr LONG kVerifyPinLocalFlags = 0x40000000;
// DoJob flags of the reader and token lists: the kernel may show its dialogs.
inline constexpr LONG kDoJobKernelDialogs = 0x20000000;
// Readers and tokens looked at per list.
inline constexpr DWORD kMaxListEntries = 16;

// Options a card session opens with, and their session values.
inline constexpr DWORD kOptionOpenCardForSeveralSteps = 0x20;
inline constexpr DWORD kOptionPinModeDecryption = 0x42;
inline constexpr DWORD kSessionOpenCardValue = 0xFFFFFFFF;
inline constexpr DWORD kSessionPinModeValue = 2;

}  // namespace qem::cnn

namespace qem::cnn {

// File kinds whose detaching job 0x2202 splits the PDF in the connector.
inline constexpr DWORD kSplitFileKinds = 0x1004;

// The PDF error values: the driver's status word, the document's last-error code (or a split
// error number), and the text that says why. Items of the connector alone (the kernel's
// banking jobs give 0x80001630 another meaning in their own jobs).
inline constexpr DWORD kItemPdfStatus = 0x80001630u;
inline constexpr DWORD kItemPdfLastError = 0x80001640u;
inline constexpr DWORD kItemPdfErrorText = 0x80001650u;

}  // namespace qem::cnn
