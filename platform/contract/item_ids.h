// Data ids of the job interface that several layers share (the kernel's jobs, the connector, the
// job server, the report): one name per number, below every layer (header-only). The ids the
// core sends to modules are in core/config/module_job_ids.h, which includes this header.
#pragma once

#include "platform/os/types.h"

// Input and output of the file and data jobs.
inline constexpr DWORD QEMJOB_NP_CERTIFICATE = 0x80000010u;  // Base64 text or bytes
inline constexpr DWORD QEMJOB_NP_DIGESTINFO = 0x80000090u;   // DigestInfo of the signed data
inline constexpr DWORD QEMJOB_NP_TIMESTAMP = 0x80000130u;    // the time-stamp answer
inline constexpr DWORD QEMJOB_NP_WNDPARENT = 0x80001020u;
inline constexpr DWORD QEMJOB_NP_INPUTFILENAME = 0x80001030u;
// The name the signature request shows for the input file: a caller that signs a working copy
// of its document names the document (text); without it the request shows the file's path.
inline constexpr DWORD kQemShownDataNameItem = 0x80001038u;
inline constexpr DWORD QEMJOB_NP_SIGNATUREVALUE = 0x800000A0u;  // the bare signature value
inline constexpr DWORD QEMJOB_NP_PKCS7 = 0x800000B0u;           // the assembled PKCS#7
inline constexpr DWORD QEMJOB_NP_KERNELVERSION = 0x80000210u;
inline constexpr DWORD QEMJOB_NP_ALGDIGEST = 0x80000300u;  // digest name, default "SHA256"
inline constexpr DWORD QEMJOB_NP_ALGSIGNATURE = 0x80000310u;  // signature method or padding name
inline constexpr DWORD QEMJOB_NP_XMLRESULT = 0x80000500u;
inline constexpr DWORD QEMJOB_NP_XMLINPUT1 = 0x80000510u;
inline constexpr DWORD QEMJOB_NP_XMLSELECTION = 0x80000520u;
inline constexpr DWORD QEMJOB_NP_XMLRECORDS = 0x80000610u;  // the records DER, in a byte BSTR
inline constexpr DWORD QEMJOB_NP_OUTPUTFILENAME = 0x80001040u;  // the output folder or file
inline constexpr DWORD QEMJOB_NP_SIGNATUREFILENAME = 0x80001050u;
inline constexpr DWORD QEMJOB_NP_SEPARATESIGNATURE = 0x80001051u;  // a separate signature's data
inline constexpr DWORD QEMJOB_NP_SEPARATESIGNATUREDIGEST = 0x80001052u;  // its shown digest
inline constexpr DWORD QEMJOB_NP_FLAGS = 0x80001060u;  // the split and output flags of a file job
inline constexpr DWORD QEMJOB_NP_FILETYPE = 0x80001070u;
inline constexpr DWORD QEMJOB_NP_SIGNATUREFORMAT = 0x80001090u;
inline constexpr DWORD QEMJOB_NP_DATADIGEST = 0x800010A0u;  // base64 DER DigestInfo
inline constexpr DWORD QEMJOB_NP_INPUTDATA = 0x800010C0u;
inline constexpr DWORD QEMJOB_NP_OUTPUTDATA = 0x800010D0u;  // base64 text
// A signing key: its reader's name (+ n: reader n), its container text and its certificate.
inline constexpr DWORD QEMJOB_NP_SCT_NAME = 0x80001110u;
inline constexpr DWORD QEMJOB_NP_TOKEN_CONTAINER = 0x80001310u;
inline constexpr DWORD QEMJOB_NP_TOKEN_CERTIFICATE = 0x80001320u;  // Base64 text of the DER
inline constexpr DWORD QEMJOB_NP_DIGESTFORM = 0x80004010u;  // 0 DigestInfo, -1 bare digest
// The digest of the input data a viewer showed (checked against the data), the time a
// verification is done for, and the protocol file and number a verification writes to.
inline constexpr DWORD QEMJOB_NP_INPUTDATADIGEST = 0x80001610u;
inline constexpr DWORD QEMJOB_NP_VERIFICATIONTIME = 0x80002001u;
inline constexpr DWORD QEMJOB_NP_PROTOCOLFILE = 0x80003010u;
inline constexpr DWORD QEMJOB_NP_PROTOCOLNUMBER = 0x80003020u;

// A job's dialog caption (its fallback item when the caption is missing), and the card report's
// reader of the card that signed and card numbers (+ n: card n).
inline constexpr DWORD QEMJOB_NP_CAPTION = 0x80000003u;
inline constexpr DWORD kQemCaptionFallbackItem = 0x80000002u;
inline constexpr DWORD QEMJOB_NP_READERNAME = 0x80001210u;
inline constexpr DWORD QEMJOB_NP_SC_NAME = 0x80001230u;

// The report module's job object and its file.
inline constexpr DWORD QEMJOB_NP_REPORT_FILE = 0x80008282u;
inline constexpr DWORD QEMJOB_NP_JOBINTERFACE = 0xF0030000u;

// A granted session and the caller check of the job object: a caller that sets its challenge
// text and its module handle (VT_I4) must answer the same text through that module's exported
// GetData when DoJob runs.
inline constexpr DWORD QEMJOB_NP_JOB_SESSION = 0x90000005u;
inline constexpr DWORD QEMJOB_NP_CALLER_CHALLENGE = 0x90030009u;
inline constexpr DWORD QEMJOB_NP_CALLER_MODULE = 0x9003000Au;
