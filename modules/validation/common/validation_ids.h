// Job ids, data ids, options and results of the validation modules beyond
// core/config/module_job_ids.h.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/os/types.h"

inline constexpr DWORD QEMJOB_JOB_OCSP_PLAIN = 1u;  // the OCSP job under its old id

// Short item ids of the OCSP jobs (SetData).
inline constexpr DWORD QEMJOB_NP_OCSP_CERTIFICATE = 1u;
inline constexpr DWORD QEMJOB_NP_OCSP_ISSUERCERT = 2u;
inline constexpr DWORD QEMJOB_NP_OCSP_URL = 3u;
inline constexpr DWORD QEMJOB_NP_OCSP_STOP = 5u;
inline constexpr DWORD QEMJOB_NP_OCSP_TIMEOUT = 6u;
// Short item ids of the OCSP jobs (GetData).
inline constexpr DWORD QEMJOB_NP_OCSP_HTTP_STATUS = 1u;
inline constexpr DWORD QEMJOB_NP_OCSP_RESPONSE_SHORT = 2u;
inline constexpr DWORD QEMJOB_NP_OCSP_DONE = 3u;
inline constexpr DWORD QEMJOB_NP_OCSP_CONTENT_LENGTH = 4u;
inline constexpr DWORD QEMJOB_NP_OCSP_BYTES_RECEIVED = 5u;
// GetData flags of the response: bit 0 asks for the basic response alone.
inline constexpr LONG kQemOcspBasicResponse = 1;
// DoJob flags: -1 or bit 0 run the exchange in the background; bit 31 asks for no dialogs.
inline constexpr LONG kQemOcspAsync = 1;

// The certificate-supply job's items and request kinds.
inline constexpr DWORD QEMJOB_JOB_CER_SUPPLY = 0u;
inline constexpr DWORD QEMJOB_NP_CER_RESULTLIST = 1u;
inline constexpr DWORD QEMJOB_NP_CER_CERTIFICATE = 2u;
inline constexpr DWORD QEMJOB_FLAG_CER_BY_ISSUERNAME = 0x80000000u;
inline constexpr DWORD QEMJOB_FLAG_CER_BY_KEY = 0x80000001u;

// Options of the option store.
inline constexpr DWORD kQemOptionTransport = 0x00011010u;
inline constexpr DWORD kQemTransportOcspOverInet = 0x1u;  // bit 0 of the transport option

// Results.
inline constexpr DWORD QEM_E_NO_SERVICE = 0xE100FFF2u;  // OCSP switched off ("ignore")
// Stopped and HTTP failures are modules/support/download's QEM_E_CANCELLED and QEM_E_HTTP.

// Bound of an answer body: an OCSP response is a few KiB; anything above is not one.
inline constexpr DWORD kQemOcspMaxAnswer = 1024u * 1024u;

// CqemCertificate::BuildStatusText's kind of the certificate's own OCSP responder address.
inline constexpr DWORD kTextOcspAddress = 110u;
