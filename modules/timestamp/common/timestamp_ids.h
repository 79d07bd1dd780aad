// Job ids, data ids and options of the time-stamp modules beyond core/config/module_job_ids.h.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/contract/card_interface_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/types.h"
#include "platform/contract/result_codes.h"

// SetData on a job.
inline constexpr DWORD QEMJOB_NP_ABORT = 1u;           // stops the exchange (any value)
inline constexpr DWORD QEMJOB_NP_TIMEOUT_SHORT = 2u;   // seconds, as QEMJOB_NP_TIMEOUT
// GetData on a job.
inline constexpr DWORD QEMJOB_NP_HTTP_STATUS = 1u;     // VT_I4
inline constexpr DWORD QEMJOB_NP_JOB_DONE = 2u;        // VT_BOOL

// Options of the option store.
inline constexpr DWORD kQemOptionLanguage = 2u;
inline constexpr DWORD kQemOptionTransport = 0x00011010u;
inline constexpr DWORD kQemTransportTimeStampsOverInet = 0x2u;  // bit 1 of the transport option
inline constexpr DWORD kQemOptionSavedTsa = 0x70u;             // "1": use section TSP1 unasked

// Results of the time-stamp modules.
inline constexpr DWORD QEM_E_NO_SERVICE = 0xE100FFF2u;  // time stamps switched off ("ignore")
inline constexpr DWORD QEM_E_TSP_HTTP = 0xE2000000u;    // OR the HTTP status
// An answer arrived but held no usable token: neither success nor an error code.
inline constexpr DWORD kQemTspNoToken = 0u;
// A bare token (no TimeStampResp around it) was answered and kept as received.
inline constexpr DWORD kQemTspBareToken = 1u;

// Bound of an answer body: a TimeStampResp is a few KiB; anything above is not one.
inline constexpr DWORD kQemTspMaxAnswer = 1024u * 1024u;

// The kernel's jobs a time-stamp client runs through its host interface, and their items
// (the certificate choice, the token certificate, the reader names, the signature format, the
// output data and the job session are module_job_ids.h's and the contract's).
// QEMJOB_JOB_SIGNDIGEST_AUTH (a hash with the auth key): platform/contract/job_ids.h
inline constexpr DWORD QEMJOB_NP_JOB_TEXT = 0xF0030003u;        // what the dialog says is signed
inline constexpr DWORD QEMJOB_NP_PRODUCT_TEXT = 0xF0030004u;    // the requesting application
inline constexpr LONG kQemSelectCertFlags = 0x20000000;
inline constexpr LONG kQemSignatureFormatPkcs7 = 0x10000;
// QEMJOB_JOB_SIGNDATA (data signed on the card, PKCS#7) and QEMJOB_JOB_GETSCTINFO:
// platform/contract/job_ids.h.
// QEMJOB_NP_SCT_COUNT (the number of readers): platform/contract/token_ids.h.
// With a reader: QEMJOB_NP_TOKEN_CONTAINER + n and QEMJOB_NP_TOKEN_CERTIFICATE + n, key n.
