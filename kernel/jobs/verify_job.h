// CqemVerifyJob: the workflow object of the verification jobs (one per call, on the
// dispatcher's stack). It shares the file job's reading steps and frame and adds what all
// verification workers share: the check of the data the user was shown, the verification
// protocol, the result dialog rule.
#pragma once

#include <functional>

#include "core/base/byte_string.h"
#include "kernel/base/kernel_export.h"
#include "kernel/jobs/workflow_job.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemSigner;
class CqemXmlVerifyResult;
struct CqemReportJobSource;
struct CqemReportSignerSource;

// Kinds of the verification rows of the job table.
inline constexpr DWORD kQemVerifyFile = 0;
inline constexpr DWORD kQemVerifyCertificate = 1;
inline constexpr DWORD kQemVerifyData = 2;
inline constexpr DWORD kQemVerifyDigest = 4;
inline constexpr DWORD kQemVerifyTimeStamp = 5;
inline constexpr DWORD kQemVerifyOcspResponse = 6;

// The suite digest id of a DER DigestInfo by its leading bytes (SHA-1, SHA-224, SHA-256,
// SHA-384, SHA-512, RIPEMD-160, MD5); 0xE100FFFC for anything else.
DWORD CqemDigestInfoToAlgId(const CqemString& digestInfo) noexcept;

// The result dialogs are the UI hooks' showVerifyResult and showXmlVerifyResult
// (kernel/base/ui_hooks.h; none: nothing is shown).

// What the report module reaches through the tokens of one report call (0x80008002 and
// 0x80008003 or 0x80008004): the job wrapper and the verified CMS object or XML result; null
// for any other or an expired token. Exported by plain C name: the module binds them from the
// kernel library it runs in.
extern "C" {
QEM_KERNEL_API CqemWrapIqemJob* CqemVerifyReportJob(LONG token);
QEM_KERNEL_API CqemSigner* CqemVerifyReportSigner(LONG token);
QEM_KERNEL_API CqemXmlVerifyResult* CqemVerifyReportXmlResult(LONG token);
// The same job wrapper and CMS object as the report module reads them (report/report_source.h),
// so that it needs no kernel layout: 1 with source filled, 0 (source untouched) for any other
// token.
QEM_KERNEL_API int CqemVerifyReportJobSource(LONG token, CqemReportJobSource* source);
QEM_KERNEL_API int CqemVerifyReportSignerSource(LONG token, CqemReportSignerSource* source);
}
// Whether the installation folder holds a qemVReport that loads with the entry points a report
// needs; the module is loaded to see only when its file changed since the last answer.
bool CqemVerifyReportModuleAvailable();
// The report call itself, whatever the job's item 0x80008000 says (the result dialog's report
// button): SetJob with the job's id, the job and signer tokens, the file name when not empty,
// DoJob 0x20000000, CloseJob. Every failure is ignored.
void CqemReportVerification(CqemWrapIqemJob& job, CqemSigner& verified, const CqemString& fileName);
// The same for an XML result (its token as 0x80008004).
void CqemReportVerification(CqemWrapIqemJob& job, CqemXmlVerifyResult& verified, const CqemString& fileName);

class CqemVerifyJob : public CqemFileJob {
 public:
  CqemVerifyJob(DWORD kind, CqemSEM& kernel);
  ~CqemVerifyJob() override;
  DWORD Run(CqemWrapIqemJob* job) override;

  // The data the user was shown (a base64 DigestInfo) against data (null: the input file):
  // 0x21000001 equal; 0xE100FFFC empty or of an unknown algorithm; different (or not
  // digestible): the busy state left, the kernel stopped with the alert, 0xE100F003.
  DWORD CheckShownDigest(const CqemString& base64DigestInfo, const CqemString* data = nullptr);
  // The digest of data (null: the input file) equals expected; false without data and file.
  bool CheckDigest(DWORD digestId, const CqemString& expected, const CqemString* data);

  // The SHA-1 pre-check of a shown-data item: an item holding a SHA-1 DigestInfo must match
  // the data (null: the input file) byte for byte and is then rewritten as the SHA-256
  // DigestInfo; a mismatch stops the kernel (0xE100F003, with the message box under job flag
  // 0x20000000). Other algorithms and an absent item: 0x21000001, untouched. With
  // writeSha256Always an empty item still receives the SHA-256 form. shown: the item's text
  // as the check leaves it (its SHA-256 form once written; empty when absent), for the
  // comparison after the verification, which does not read the item back.
  DWORD PrecheckSha1(CqemWrapIqemJob& job, DWORD item, const CqemString* data, CqemString& shown,
                     bool writeSha256Always = false);

  // The result dialog rule after a verification: true when the dialog is to be shown. flags is
  // QEMJOB_NP_FLAGS; -1 replaces result with the signer count (kind 2: 0).
  bool ResultDialogWanted(LONG flags, DWORD& result, DWORD signerCount) const noexcept;
  // Leaves the busy state and shows the dialog, when one is installed.
  void ShowResultDialog(CqemWrapIqemJob& job, CqemSigner& verified);
  void ShowResultDialog(CqemWrapIqemJob& job, CqemXmlVerifyResult& verified);

  // Hands the finished verification to qemVReport of the installation folder when the job has
  // a non-empty item 0x80008000: SetJob, the job and signer tokens, the file name when not
  // empty, DoJob 0x20000000, CloseJob. Every failure is ignored.
  void CallReportModule(CqemWrapIqemJob& job, CqemSigner& verified, const CqemString& fileName);
  // The same for XML signatures: the result's token goes as 0x80008004.
  void CallReportModule(CqemWrapIqemJob& job, CqemXmlVerifyResult& verified, const CqemString& fileName);

  // Opens the protocol when the job names one (0x80003010, number 0x80003020).
  void OpenProtocol(CqemWrapIqemJob& job);
  // Closes the protocol when this job opened it.
  void CloseProtocol() noexcept;

  CqemCertList* m_pTrustAnchors = nullptr;  // given: used instead of the installation's anchors

  // The workers.
  DWORD VerifyFile(CqemWrapIqemJob& job);
  // The XML signatures of the input file through the XML-signature component (format 0x100).
  DWORD VerifyFileXML(CqemWrapIqemJob& job, const CqemString& shown);
  DWORD VerifyData(CqemWrapIqemJob& job);
  DWORD VerifyDigest(CqemWrapIqemJob& job);
  DWORD CheckCertificate(CqemWrapIqemJob& job);
  DWORD CheckTimeStamp(CqemWrapIqemJob& job);
  DWORD CheckOcspResponse(CqemWrapIqemJob& job);

 protected:
  DWORD RunKind(CqemWrapIqemJob& job) override;

 private:
  DWORD ShownDataDiffers();
  DWORD NotDecodable(CqemWrapIqemJob& job);
  // The given anchors, else the installation's (loaded into installed).
  CqemCertList* AnchorsOr(CqemCertList& installed);
  bool m_bProtocolOpened = false;
};
