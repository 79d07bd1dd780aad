// Job ids and data ids the core sends to modules through their job interface (their names
// throughout the suite; the kernel's own ones are in kernel/kernel_ids.h).
#pragma once

#include "platform/contract/host_calls.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/os/types.h"

// DoJob flags.
inline constexpr LONG kQemDoJobNoDialogs =
    static_cast<LONG>(0x80000000u);  // no confirmation, no message boxes
inline constexpr LONG kQemDoJobClosingMessage =
    0x20000000;  // a file job reports its result in a message box

// Jobs of the time-stamp and OCSP front modules (QEMJOB_JOB_TIMESTAMPFILE, QEMJOB_JOB_GETTSP
// and QEMJOB_JOB_GETOCSP, which the kernel answers too: platform/contract/job_ids.h).
inline constexpr DWORD QEMJOB_JOB_CHECKTSA = 0x2013u;  // whether a time stamp can be had; no result
inline constexpr DWORD QEMJOB_JOB_GETOCSPSTATUS =
    0x2022u;  // the status only, for a certificate image

// Kernel jobs a module runs through the job server (the user's choice of one certificate,
// QEMJOB_JOB_SELECTCERT, and the readers with the keys of their cards, QEMJOB_JOB_GETSCINFO):
// platform/contract/job_ids.h.
// Item of a 0x3202 listing of all cards: the caller sets the card-change stamp it holds (empty
// to ask for one) and the kernel answers its current stamp there; when they are equal no card
// was put in or taken out since, and the kernel writes nothing else.
inline constexpr DWORD kQemCardListStampItem = 0xF00F0490u;
// A signing job (0x2001, 0x200F) may carry the same item: when it is not the kernel's current
// stamp the kernel signs nothing, asks for no card and answers this, so that a caller that
// checked its card against that stamp looks again.
inline constexpr DWORD kQemCardListMoved = 0xE100F490u;

// Item of a 0x3201 listing of all readers: 1 while the kernel's first identification pass
// runs (its token modules' first reports not handled yet, or a card of them still being
// identified), else 0. A client that lists right after the kernel started may ask again.
inline constexpr DWORD kQemStartPassItem = 0xF00F0491u;

// Data items of a module job (the certificate, time-stamp answer, DigestInfo, parent window and
// input file name: platform/contract/item_ids.h).
inline constexpr DWORD QEMJOB_NP_ISSUERCERT = 0x80000040u;   // Base64 text or bytes
inline constexpr DWORD QEMJOB_NP_URL = 0x80000080u;          // responder or authority address
inline constexpr DWORD QEMJOB_NP_SIGNATUREDATA =
    0x800000C0u;  // the signature whose signer picks the authority
inline constexpr DWORD QEMJOB_NP_OCSPRESPONSE = 0x80000110u;
// The kernel's OCSP job (0x2021) refuses a revoked certificate (0xE1002004, item 0x80000110
// empty) and leaves the checked answer that says so here, as the evidence a revocation check
// needs; it is never an answer to embed.
inline constexpr DWORD QEMJOB_NP_OCSP_REVOKED = 0x80000111u;
// After an OCSP job (the front's, the kernel's 0x2021, the revocation-list module's lookup)
// QEMJOB_NP_URL answers the responder the front chose and asked. When its answer was not taken,
// this item says what it did (VT_I4): kQemOcspNoAnswer when none came (no connection, the
// time-out, an HTTP failure, bytes that are no OCSP response), 0 for an answer the check
// refused, 1 to 6 the OCSPResponseStatus of an error answer (malformedRequest ... unauthorized).
inline constexpr DWORD QEMJOB_NP_OCSP_RESPONDER_STATUS = 0x80000112u;
inline constexpr LONG kQemOcspNoAnswer = -1;
inline constexpr DWORD QEMJOB_NP_CHECKTIME = 0x80000250u;  // "YYYYMMDDhhmmssZ"
inline constexpr DWORD QEMJOB_NP_TIMEOUT = 0x80000400u;    // seconds
// The status the revocation-list module stores for item 0x80001030 when the settings switched
// the online checks (OCSP and list download) off for the certificate: the list named is only
// what the installation held.
inline constexpr DWORD QEM_S_CRL_LOCAL_ONLY = 0x21000004u;
inline constexpr DWORD QEMJOB_NP_TSP_FORMAT = 0x800010E0u;  // 1 ".tsm", else ".tsr"
// QEMJOB_NP_INPUTDATA, QEMJOB_NP_TOKEN_CONTAINER, QEMJOB_NP_TOKEN_CERTIFICATE and
// QEMJOB_NP_SCT_NAME: platform/contract/item_ids.h.
inline constexpr DWORD QEMJOB_NP_VERIFY_RESULT_WORD =
    0x80002250u;                                            // the verification's result word
inline constexpr DWORD QEMJOB_NP_JOB_RESULT = 0xC0000006u;  // the caller's job object (VT_DISPATCH)

// Items of the XML signature component's job: the attribute certificates, the signer's
// description, the data to be signed (the preview list), the signature value, the signed
// document, and whether the signer's subject goes into the signature.
inline constexpr DWORD QEMJOB_NP_XML_ATTRIBUTECERT = 0x800000D0u;
inline constexpr DWORD QEMJOB_NP_XML_SIGNER = 0x80000640u;
inline constexpr DWORD QEMJOB_NP_XML_TOBESIGNED = 0x80000620u;
inline constexpr DWORD QEMJOB_NP_XML_VALUE = 0x80000630u;
inline constexpr DWORD QEMJOB_NP_XML_DOCUMENT = 0x80000650u;
inline constexpr DWORD QEMJOB_NP_XML_WITHSUBJECT = 0x80000530u;

// Host interfaces a module receives (numbers the kernel hands out, kernel/kernel_statics.h);
// the first four and the module name item are in platform/contract/host_calls.h.
inline constexpr DWORD QEMJOB_NP_HOST_CERTMODULE = 0xF0010006u;

// Items of the viewer's jobs on the job server (a detached signature, the verification of a
// file and of a document time stamp, a container unpacked and rebuilt: QEMJOB_JOB_SIGNFILE,
// QEMJOB_JOB_SHOWVERIFYRESULT, QEMJOB_JOB_ATTACH, QEMJOB_JOB_DETACH of
// platform/contract/job_ids.h).
inline constexpr DWORD QEMJOB_NP_TIMESTAMPFILENAME = 0x80001031u;
inline constexpr DWORD QEMJOB_NP_VERIFY_OVERALL_TEXT = 0x80002003u;
