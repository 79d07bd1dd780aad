// Job ids that several layers share (header-only, below every layer): every job the kernel's job
// table answers (its reader and card jobs 0x41xx to 0x42xx in token_ids.h), and the jobs of the
// second connector and the XML-signature component. The jobs the core sends only to modules are
// in core/config/module_job_ids.h.
#pragma once

#include "platform/os/types.h"

// The XML-signature component's job on a file: its records (QEMJOB_NP_XMLRECORDS).
inline constexpr DWORD QEMJOB_JOB_XMLSIG_RECORDS = 0x5001u;

// The second connector's jobs: the token's selection and its release (its DigestInfo's signature
// is the kernel's 0x2001 below).
inline constexpr DWORD QEMJOB_JOB_SECOND_OPEN = 0x2901u;
inline constexpr DWORD QEMJOB_JOB_SECOND_CLOSE = 0x2902u;

// The connector's own jobs, which it answers itself for its callers: the kernel's information,
// a card session (opened with one PIN verification, then closed), a certificate text read by its
// fields, a PKCS#7 assembled from its parts and the XML component's canonical bytes.
inline constexpr DWORD QEMJOB_JOB_CONNECTOR_KERNELINFO = 0x100Eu;
inline constexpr DWORD QEMJOB_JOB_CARD_SESSION_OPEN = 0x2908u;
inline constexpr DWORD QEMJOB_JOB_CARD_SESSION_CLOSE = 0x2909u;
inline constexpr DWORD QEMJOB_JOB_CERTIFICATE_INFO = 0x3203u;
inline constexpr DWORD QEMJOB_JOB_ASSEMBLE_PKCS7 = 0x4001u;
inline constexpr DWORD QEMJOB_JOB_XML_CANONICAL = 0x5003u;

// The kernel's jobs (kernel/frame/job_table.cpp): the kernel's information and its end.
inline constexpr DWORD QEMJOB_JOB_SHOWINFO = 0x1001u;
inline constexpr DWORD QEMJOB_JOB_MESSAGEBOX = 0x1002u;
inline constexpr DWORD QEMJOB_JOB_EXIT = 0x100Fu;
// Digests and the file's kind.
inline constexpr DWORD QEMJOB_JOB_DIGESTFILE = 0x1100u;
inline constexpr DWORD QEMJOB_JOB_DIGESTDATA = 0x1101u;
inline constexpr DWORD QEMJOB_JOB_IDENTIFYFILE = 0x1200u;
// Signing: a file, a DigestInfo, data, several files, a batch of XML files, a digest signed
// under the session rules (the authentication key), and a file's time stamp.
inline constexpr DWORD QEMJOB_JOB_SIGNFILE = 0x2000u;
inline constexpr DWORD QEMJOB_JOB_SIGN_DIGEST = 0x2001u;
inline constexpr DWORD QEMJOB_JOB_SIGNDATA = 0x2006u;
inline constexpr DWORD QEMJOB_JOB_SIGNFILES = 0x2007u;
inline constexpr DWORD QEMJOB_JOB_SIGNXML = 0x2008u;
inline constexpr DWORD QEMJOB_JOB_SIGNDIGEST_AUTH = 0x200Fu;
inline constexpr DWORD QEMJOB_JOB_TIMESTAMPFILE = 0x2011u;
// The time-stamp and OCSP fronts' answers, asked through the kernel.
inline constexpr DWORD QEMJOB_JOB_GETTSP = 0x2012u;  // the input data is the digest itself
inline constexpr DWORD QEMJOB_JOB_GETOCSP = 0x2021u;
// Verification and its reports.
inline constexpr DWORD QEMJOB_JOB_VERIFYFILE = 0x2100u;
inline constexpr DWORD QEMJOB_JOB_VERIFYFILE_REPORT = 0x2101u;
inline constexpr DWORD QEMJOB_JOB_VERIFYDIGEST = 0x2102u;
inline constexpr DWORD QEMJOB_JOB_VERIFYCERT = 0x2120u;
inline constexpr DWORD QEMJOB_JOB_SHOWVERIFYREPORT = 0x2121u;
inline constexpr DWORD QEMJOB_JOB_SHOWVERIFYRESULT = 0x2122u;
// Joining a detached signature with its data and splitting an attached one.
inline constexpr DWORD QEMJOB_JOB_ATTACH = 0x2201u;
inline constexpr DWORD QEMJOB_JOB_DETACH = 0x2202u;
// Envelopes: of a file, of a signed file, and opening one with a card key.
inline constexpr DWORD QEMJOB_JOB_ENVELOPEFILE = 0x2301u;
inline constexpr DWORD QEMJOB_JOB_ENVELOPEDATA = 0x2302u;
inline constexpr DWORD QEMJOB_JOB_DEVELOPEFILE = 0x2401u;
// A raw key operation (the SigG signature job).
inline constexpr DWORD QEMJOB_JOB_SIGGSIGNATURE = 0x2501u;
// Showing a certificate, a verification report or result (the ids of 0x2121 and 0x2122 in the
// show family) and a revocation list.
inline constexpr DWORD QEMJOB_JOB_SHOWCERT = 0x2601u;
inline constexpr DWORD QEMJOB_JOB_SHOWREPORT = 0x2602u;
inline constexpr DWORD QEMJOB_JOB_SHOWRESULT = 0x2603u;
inline constexpr DWORD QEMJOB_JOB_SHOWCRL = 0x2604u;
// The user's choice of one certificate (QEMJOB_JOB_REGISTERCERTS in the job table) or of several.
inline constexpr DWORD QEMJOB_JOB_SELECTCERT = 0x3001u;
inline constexpr DWORD QEMJOB_JOB_REGISTERCERTS2 = 0x3003u;
// The report of the readers and their cards, and of the readers with the keys of their cards.
inline constexpr DWORD QEMJOB_JOB_GETSCTINFO = 0x3201u;
inline constexpr DWORD QEMJOB_JOB_GETSCINFO = 0x3202u;
// Banking: the signature and the authentication with the keys of the SECCOS context, which
// 0x4500 opens, 0x4600 closes and 0x4700 reports.
inline constexpr DWORD QEMJOB_JOB_HBCISIGNATURE = 0x4400u;
inline constexpr DWORD QEMJOB_JOB_HBCIAUTHENTICATE = 0x4410u;
inline constexpr DWORD QEMJOB_JOB_SECCOS = 0x4500u;
inline constexpr DWORD QEMJOB_JOB_4600 = 0x4600u;
inline constexpr DWORD QEMJOB_JOB_4700 = 0x4700u;
// A card application's selection, and data shown in the viewer.
inline constexpr DWORD QEMJOB_JOB_SC_SELECTAPP = 0x4800u;
inline constexpr DWORD QEMJOB_JOB_SHOWDATA = 0x4900u;
