// Job types, data items, results and texts of the verification report module qemVReport.
#pragma once

#include "core/config/module_job_ids.h"
#include "platform/os/types.h"
#include "platform/contract/result_codes.h"

// Job types.
inline constexpr DWORD kQemReportJobDefault = 0u;        // the verification report, as 0x2100
// QEMJOB_JOB_VERIFYFILE (platform/contract/job_ids.h): the verification report too.
inline constexpr DWORD QEMJOB_JOB_REPORT_XMLTOPDF = 0x8001000Fu;  // a given protocol to PDF

// The order key written into the module-info record.
inline constexpr DWORD kQemReportOrderKey = 0x9001u;
// DoJob and SetData: hJob is a job type (DoJob) or nothing is done (SetData).
inline constexpr LONG kQemReportTypeFlag = 0x40000000;

// Job data items.
inline constexpr DWORD QEMJOB_NP_REPORT_JOBOBJECT = 0x80008002u;
inline constexpr DWORD QEMJOB_NP_REPORT_SIGNATURERESULT = 0x80008003u;
inline constexpr DWORD QEMJOB_NP_REPORT_XMLRESULT = 0x80008004u;  // the kernel's XML result token
inline constexpr DWORD QEMJOB_NP_REPORT_XML = 0x8000800Fu;
inline constexpr DWORD kQemReportIgnoredModuleItem = 0x80001010u;

// The nine item texts of a job, in their order in the job record.
inline constexpr DWORD kQemReportItemIds[9] = {0x80008100u, 0x80008110u, 0x80008130u, 0x80008140u, 0x80008150u,
                                               0x80008160u, 0x80008170u, 0x80008180u, 0x80008190u};
inline constexpr DWORD kQemReportUserItem = 0x80008100u;
inline constexpr DWORD kQemReportAccountItem = 0x80008110u;
inline constexpr DWORD kQemReportFileNameItem = 0x80008140u;
inline constexpr DWORD kQemReportDescriptionItem = 0x80008150u;
inline constexpr DWORD kQemReportDataFileItem = 0x80008160u;
inline constexpr DWORD kQemReportSecondDescriptionItem = 0x80008170u;
inline constexpr DWORD kQemReportSignatureFileItem = 0x80008180u;
inline constexpr DWORD kQemReportSignatureDescriptionItem = 0x80008190u;

// Job-object properties the protocol builder reads.
inline constexpr DWORD kQemReportOutputMode = 0x80008000u;
inline constexpr DWORD kQemReportValidationMode = 0x80008300u;
inline constexpr DWORD kQemReportPropertyIds = 0x88008401u;
inline constexpr DWORD kQemReportPropertyValues = 0x88008402u;
inline constexpr DWORD kQemReportReferenceTime = 0x80002020u;
inline constexpr DWORD kQemReportSignatureCount = 0x80002002u;
inline constexpr DWORD kQemReportOverallStatus = 0x80002004u;

// Per-signature properties: base + signature index.
inline constexpr DWORD kQemSigSigningTime = 0x80002010u;
inline constexpr DWORD kQemSigSignedAttributes = 0x80002030u;
inline constexpr DWORD kQemSigCertificate = 0x80002070u;
inline constexpr DWORD kQemSigHolder = 0x80002090u;
inline constexpr DWORD kQemSigIssuer = 0x800020A0u;
inline constexpr DWORD kQemSigSerial = 0x800020B0u;
inline constexpr DWORD kQemSigRevocationTime = 0x800020E0u;
inline constexpr DWORD kQemSigRevocationReason = 0x800020F0u;  // CRLReason number, when recorded
inline constexpr DWORD kQemSigVerificationText = 0x80002240u;
// Signature n's certificate word; the first is the verification's result word.
inline constexpr DWORD kQemSigCertificateWord = QEMJOB_NP_VERIFY_RESULT_WORD;
inline constexpr DWORD kQemSigCertificateText = 0x80002280u;
inline constexpr DWORD kQemSigOcspFlags = 0x80002290u;
inline constexpr DWORD kQemSigOcspProducedAt = 0x800022A0u;
inline constexpr DWORD kQemSigOcspResponse = 0x800022B0u;
inline constexpr DWORD kQemSigOcspResponderFlags = 0x800022C0u;
inline constexpr DWORD kQemSigDigestSuitability = 0x80002320u;
inline constexpr DWORD kQemSigSignatureSuitability = 0x80002330u;

// Further per-signature properties the kernel's verification job writes (base + signature index).
inline constexpr DWORD kQemSigUnsignedAttributes = 0x80002040u;
inline constexpr DWORD kQemSigDigestOid = 0x80002050u;
inline constexpr DWORD kQemSigSignatureOid = 0x80002060u;
inline constexpr DWORD kQemSigCertificateName = 0x80002080u;
inline constexpr DWORD kQemSigValidFrom = 0x800020C0u;
inline constexpr DWORD kQemSigValidUntil = 0x800020D0u;
inline constexpr DWORD kQemSigPolicies = 0x80002100u;
inline constexpr DWORD kQemSigSignatureBits = 0x80002200u;
inline constexpr DWORD kQemSigDigestResult = 0x80002210u;
inline constexpr DWORD kQemSigSignatureResult = 0x80002220u;
inline constexpr DWORD kQemSigClassFlags = 0x80002230u;
inline constexpr DWORD kQemSigCertificateDetail = 0x80002260u;
inline constexpr DWORD kQemSigCertificateResult = 0x80002270u;
inline constexpr DWORD kQemSigStatus = 0x800022F0u;
inline constexpr DWORD kQemSigDigestAlgorithm = 0x80002300u;
inline constexpr DWORD kQemSigSignatureAlgorithm = 0x80002310u;
inline constexpr DWORD kQemSigSuitableUntil = 0x80002340u;

// Items of a single time-stamp or OCSP answer the verification job writes.
inline constexpr DWORD kQemStampStatusBits = 0x800022D0u;
inline constexpr DWORD kQemStampTime = 0x800022E0u;

// Options.
inline constexpr DWORD kQemOptionLanguage = 2u;
inline constexpr DWORD kQemOptionCertificateFolder = 0x32u;

// The signer result word's bit the report maps (the status words are
// platform/contract/verify_codes.h).
inline constexpr DWORD kQemCertificateQualifiedMark = 0x08000000u;

// The user cancelled the save dialog.

// The end mark after the document.
inline constexpr const char* kQemProtocolEndMark = "</?xml>";
// Output modes that ask for the XML alone, and the one of them that writes placeholders.
inline constexpr const char* kQemOutputXmlOnly = "XMLTXT";
inline constexpr const char* kQemOutputXmlTemplate = "XMLTXT_DATATEMPLATE";
