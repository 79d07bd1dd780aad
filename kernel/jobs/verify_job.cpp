// The verification frame and the CMS file and data workers.
#include "kernel/jobs/verify_job.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/module_job_ids.h"
#include "core/config/module_job_run.h"
#include "core/config/module_jobs.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/digest.h"
#include "core/crypto/digest_info.h"
#include "core/crypto/file_digest_memo.h"
#include "core/der/time_value.h"
#include "core/ident/suite_ids.h"
#include "core/ocsp/ocsp_response.h"
#include "core/protocol/xml_writer.h"
#include "core/revocation/status_code.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/trust/trust_anchors.h"
#include "core/validation/chain_validation.h"
#include "core/validation/ocsp_decision.h"
#include "core/validation/ocsp_response_check.h"
#include "kernel/base/busy_guard.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/job_item_copy.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/file_answer_cache.h"
#include "kernel/jobs/item_quotes.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/verify_xml.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/signing_ids.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"
#include "report/report_ids.h"
#include "report/report_source.h"

namespace {

// Verifies signatures, certificates, time stamps and OCSP responses for a job and writes the
// findings into its items. Run enters the frame and RunKind picks one worker by kind. The file and
// data workers keep one order: pre-check the shown data's digest, load and verify, check that
// digest again, then dialog, result items and report. A digest that no longer matches thus ends
// the job before a result is shown or written. The report module gets handle tokens and resolves
// them through the CqemVerifyReport functions.
constexpr DWORD kVerifyJobTag = 3;
constexpr DWORD kNoDialogs = 0x80000000u;
constexpr DWORD kShownDataMessage = 0x20000000u;
constexpr DWORD kSeparateSignature = 0x40000000u;
constexpr DWORD kXmlSignature = 0x100u;
constexpr DWORD kItemSeparateSignature = QEMJOB_NP_SEPARATESIGNATURE;
constexpr UINT kMbIconExclamation = 0x30;

// The status texts of the kinds 0 to 6 (3 has no row).
constexpr LONG kKindTexts[] = {5401, 5412, 5401, -1, 5401, 5409, 5410};

// The size test comes first because the kind is used as an index. Kind 6 finds 5410 and passes,
// kind 3 finds -1 and kind 7 lies past the table, so both are refused. Run relies on this before
// it indexes the table itself.
bool IsVerifyKind(DWORD kind) noexcept { return kind < std::size(kKindTexts) && kKindTexts[kind] >= 0; }

void LogResult(DWORD result) {
  char line[48];
  std::snprintf(line, sizeof line, "< VerifyFile, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
}

// False covers a missing item, an empty one, text that is no Base64 and text that decodes to
// nothing, so callers can't tell these apart. Where the difference matters they must read the item
// themselves.
bool Decoded(CqemWrapIqemJob& job, DWORD id, CqemString& out) {
  out.Free();
  CqemString text;
  if (!CqemSucceeded(job.GetString(id, text)) || text.IsEmpty()) return false;
  return out.Base64Decode(text) == 1 && !out.IsEmpty();
}

// The SHA-256 DigestInfo of data or of a file, base64.
bool Sha256DigestInfo(const CqemString* data, const CqemString& file, CqemString& base64) {
  CqemString digestInfo;
  if (data) {
    if (CqemDigest(kQemIdSha256, *data, digestInfo, true) != 1) return false;
  } else {
    // DigestFile yields the bare digest, while CqemDigest with true yields the DigestInfo
    // directly. The header is therefore put in front here so that both ways give the same bytes:
    // for SHA-256, 19 header bytes and 32 digest bytes, 51 in all.
    const CqemDigestInfo* info = CqemFindDigestInfo(kQemIdSha256);
    CqemString digest;
    if (!info || !CqemSucceeded(CqemCryptoProvider::Instance().DigestFile(kQemIdSha256, file.GetText(),
                                                                        -1, -1, digest)))
      return false;
    if (!CqemSucceeded(digestInfo.SetBytes(info->header, info->headerLength))) return false;
    digestInfo.AppendString(digest);
  }
  return base64.Base64Encode(digestInfo) == 1;
}

// A whole file, not empty: true.
bool ReadWhole(const CqemString& name, CqemString& out) {
  CqemFile file;
  DWORD size = 0;
  // An empty file counts as unreadable, which also keeps the buffer below from having no bytes.
  if (!CqemSucceeded(file.Open(name.GetText(), 0)) || !CqemSucceeded(file.GetSize(&size)) || size == 0)
    return false;
  std::vector<char> buffer(size);
  DWORD read = 0;
  // A short read is a failure too, so a caller never parses the front part of a file as if it were
  // the whole.
  if (!CqemSucceeded(file.Read(buffer.data(), size, &read)) || read != size) return false;
  return CqemSucceeded(out.SetBytes(buffer.data(), size));
}

// Writes a text item over the one the job holds: a job object replaces on SetData, a kernel job
// object keeps its items in order and answers the first, so that one is changed in place.
void ReplaceText(CqemWrapIqemJob& job, DWORD id, const CqemString& text) {
  CqemDataItem* item = nullptr;
  if (!job.m_pJob && job.m_props.FindItem(id, &item) == QEM_S_OK && item) {
    // The new string is allocated before the old value is cleared: if that fails, the item keeps
    // its former text. Once assigned, the string belongs to the item and must not be freed here.
    BSTR value = qem::kernel::NewBstr(text);
    if (!value) return;
    item->Clear();
    item->m_vValue.vt = VT_BSTR;
    item->m_vValue.bstrVal = value;
    return;
  }
  // Reached for a real job object, and also when the kernel's own list has no such item yet, in
  // which case the text is added.
  static_cast<void>(job.SetString(id, text, 0));
}

// The report call's records in the handle table: only their tokens cross to the module.
class ReportJobRecord final : public platform::HandleObject {
 public:
  // A plain pointer that owns nothing. It is good only while the report call runs, which is why
  // TokenScope takes the record out of the table when that call ends.
  CqemWrapIqemJob* job = nullptr;
};
class ReportSignerRecord final : public platform::HandleObject {
 public:
  CqemSigner* signer = nullptr;
};

// Drops a record when the call ends.
struct TokenScope {
  // 0 means that no record was opened, so a scope whose token was never assigned erases nothing.
  LONG token = 0;
  ~TokenScope() {
    if (token) platform::HandleErase(static_cast<DWORD>(token));
  }
};

}  // namespace

// Called with a token that came back from the report module. The result is borrowed from the
// running verification and must not be deleted or kept after the report call.
CqemWrapIqemJob* CqemVerifyReportJob(LONG token) {
  const auto record = qem::FindModuleJob<ReportJobRecord>(token);
  return record ? record->job : nullptr;
}

CqemSigner* CqemVerifyReportSigner(LONG token) {
  const auto record = qem::FindModuleJob<ReportSignerRecord>(token);
  return record ? record->signer : nullptr;
}

// Fills the source with pointers into the live job, not with copies of its items. On 0 the source
// is left untouched, so a caller has to test the answer before using it.
int CqemVerifyReportJobSource(LONG token, CqemReportJobSource* source) {
  CqemWrapIqemJob* job = CqemVerifyReportJob(token);
  if (!job || !source) return 0;
  source->job = job->m_pJob;
  source->items = &job->m_props;
  return 1;
}

// The signed data is passed as a pointer into the signer, whereas the two status words are copied
// as they stand at the time of this call.
int CqemVerifyReportSignerSource(LONG token, CqemReportSignerSource* source) {
  CqemSigner* signer = CqemVerifyReportSigner(token);
  if (!signer || !source) return 0;
  source->signedData = &signer->m_signedData;
  source->overallStatus = signer->m_dwOverallStatus;
  source->certificateSummary = signer->m_dwCertificateSummary;
  return 1;
}

namespace {

// The installation's report module, bound with every entry point the report call uses.
bool LoadReportModule(CqemModule& module) {
  // The module is looked for in the kernel's own folder by its full path, not by name alone.
  CqemString path = CqemKernelFolder();
  path.Append("qemVReport.so");
  {
    // Opening the file first lets an installation without the report module answer false before a
    // load is tried. The inner block ends the probe before Load runs.
    CqemFile probe;
    if (!CqemSucceeded(probe.Open(path.GetText(), 0))) return false;
  }
  static_cast<void>(module.Load(path.GetText()));
  // Loaded alone isn't enough, because the report call goes through these four entry points.
  // GetData is not asked for, since nothing is read back from the report.
  return module.m_bLoaded && module.SetJob && module.SetData && module.DoJob && module.CloseJob;
}

}  // namespace

bool CqemVerifyReportModuleAvailable() {
  // Asked each time a result dialog opens: loading the module to see its entry points costs more
  // than the verification's own steps, so the answer is kept while the file is unchanged.
  static CqemFileAnswerCache answers;
  CqemString path = CqemKernelFolder();
  path.Append("qemVReport.so");
  // The lambda loads into a module of its own that ends with the lambda, so only the yes or no
  // outlives the question. The path is built on each call and handed to the cache as the file to
  // watch.
  return answers.Answer(path.GetText(), [] {
    CqemModule module;
    return LoadReportModule(module);
  });
}

// The report is opt-in: without a non-empty output mode item the job ends with no call to the
// module. CqemReportVerification has no such test, so a direct caller gets a report attempt
// regardless of that item.
void CqemVerifyJob::CallReportModule(CqemWrapIqemJob& job, CqemSigner& verified, const CqemString& fileName) {
  CqemString marker;
  if (!CqemSucceeded(job.GetString(kQemReportOutputMode, marker)) || marker.IsEmpty()) return;
  CqemReportVerification(job, verified, fileName);
}

namespace {

// The report call: SetJob with the job's id, the job's token (0x80008002), the verified
// object's token under its own id, the file name when not empty, DoJob 0x20000000, CloseJob.
void ReportCall(CqemWrapIqemJob& job, DWORD resultId, std::shared_ptr<platform::HandleObject> verified,
                const CqemString& fileName) {
  // Declaration order matters here. Locals are destroyed in reverse, so the run goes first, then
  // the two tokens, and the module last. The tokens can therefore still be resolved as long as the
  // run exists, and the module's code is there until both are gone.
  CqemModule module;
  if (!LoadReportModule(module)) return;
  TokenScope jobToken, resultToken;
  // Allocating or registering a record may throw. The report is then dropped with a note in the
  // log, and the verification result stands. If only the second registration throws, the first
  // token is still erased by its scope.
  try {
    auto jobRecord = std::make_shared<ReportJobRecord>();
    jobRecord->job = &job;
    jobToken.token = qem::OpenModuleJob(std::move(jobRecord));
    resultToken.token = qem::OpenModuleJob(std::move(verified));
  } catch (...) {
    qem::NoteCaught(__func__);
    return;
  }
  // The report's answers reach nobody: each step goes on whatever the one before answered.
  CqemModuleJobRun run(module, job.m_dwJobId);
  if (!run.Open()) return;
  static_cast<void>(run.PutI4(QEMJOB_NP_REPORT_JOBOBJECT, jobToken.token));
  static_cast<void>(run.PutI4(resultId, resultToken.token));
  // VerifyData passes an empty name, as its content never was a file. The item is then left out
  // rather than sent empty, and the same happens when the string can't be allocated.
  if (!fileName.IsEmpty()) {
    platform::OwnedVariant name;
    name->vt = VT_BSTR;
    name->bstrVal = qem::kernel::NewBstr(fileName);
    if (name->bstrVal) static_cast<void>(run.Put(kQemReportDataFileItem, std::move(name)));
  }
  static_cast<void>(run.Do(0x20000000));
}

class ReportXmlRecord final : public platform::HandleObject {
 public:
  CqemXmlVerifyResult* result = nullptr;
};

}  // namespace

// The signer is borrowed, so it must live until this returns. The result item's id tells the
// module which kind of token it holds: this overload sends a signer, the XML overload below a
// CqemXmlVerifyResult under another id.
void CqemReportVerification(CqemWrapIqemJob& job, CqemSigner& verified, const CqemString& fileName) {
  std::shared_ptr<ReportSignerRecord> record;
  try {
    record = std::make_shared<ReportSignerRecord>();
  } catch (...) {
    qem::NoteCaught(__func__);
    return;
  }
  record->signer = &verified;
  ReportCall(job, QEMJOB_NP_REPORT_SIGNATURERESULT, std::move(record), fileName);
}

// Counterpart of CqemVerifyReportSigner for XML results. It hands out the result object itself,
// not a source structure, and the pointer is again valid only during the report call.
CqemXmlVerifyResult* CqemVerifyReportXmlResult(LONG token) {
  const auto record = qem::FindModuleJob<ReportXmlRecord>(token);
  return record ? record->result : nullptr;
}

void CqemVerifyJob::CallReportModule(CqemWrapIqemJob& job, CqemXmlVerifyResult& verified, const CqemString& fileName) {
  CqemString marker;
  if (!CqemSucceeded(job.GetString(kQemReportOutputMode, marker)) || marker.IsEmpty()) return;
  CqemReportVerification(job, verified, fileName);
}

void CqemReportVerification(CqemWrapIqemJob& job, CqemXmlVerifyResult& verified, const CqemString& fileName) {
  std::shared_ptr<ReportXmlRecord> record;
  try {
    record = std::make_shared<ReportXmlRecord>();
  } catch (...) {
    qem::NoteCaught(__func__);
    return;
  }
  record->result = &verified;
  ReportCall(job, QEMJOB_NP_REPORT_XMLRESULT, std::move(record), fileName);
}

// Returns an algorithm id or QEM_E_INVALID_PARAMETER in the same DWORD, so callers must compare
// with that code and not with 0. MD5 gets its own comparison here for when CqemDigestInfoAlgorithm
// gives no id. The length must exceed the header, so a bare header without a digest byte is
// refused.
DWORD CqemDigestInfoToAlgId(const CqemString& digestInfo) noexcept {
  CqemString header;
  const DWORD id = CqemDigestInfoAlgorithm(digestInfo, header);
  if (id) return id;
  const CqemDigestInfo* md5 = CqemFindDigestInfo(kQemIdMd5);
  if (md5 && digestInfo.GetLength() > md5->headerLength &&
      std::memcmp(digestInfo.GetData(), md5->header, md5->headerLength) == 0)
    return kQemIdMd5;
  return QEM_E_INVALID_PARAMETER;
}


CqemVerifyJob::CqemVerifyJob(DWORD kind, CqemSEM& kernel) : CqemFileJob(kind, kernel) {
  m_dwClassTag = kVerifyJobTag;
}

// Ends a protocol that a worker left open by returning early, as VerifyFile and VerifyData do when
// the second digest check fails.
CqemVerifyJob::~CqemVerifyJob() { CloseProtocol(); }

DWORD CqemVerifyJob::Run(CqemWrapIqemJob* job) {
  if (m_kernel.IsStopping()) return QEM_E_FAILURE;
  if (!job) return QEM_E_NULL_POINTER;
  // A verification reads its items from one copy: the job object answers each read over the wire.
  const CqemJobItemCopyScope oneRead(*job);
  // An unknown kind isn't refused here: the frame is told by the flag that the kind has no worker,
  // and gets 0 in place of a status text. The copy scope above lives until the frame returns, so
  // it covers the whole worker.
  return RunFramed(job, IsVerifyKind(m_dwKind), IsVerifyKind(m_dwKind) ? kKindTexts[m_dwKind] : 0);
}

DWORD CqemVerifyJob::RunKind(CqemWrapIqemJob& job) {
  switch (m_dwKind) {
    case kQemVerifyFile:
      return VerifyFile(job);
    case kQemVerifyData:
      return VerifyData(job);
    case kQemVerifyDigest:
      return VerifyDigest(job);
    case kQemVerifyCertificate:
      return CheckCertificate(job);
    case kQemVerifyTimeStamp:
      return CheckTimeStamp(job);
    case kQemVerifyOcspResponse:
      return CheckOcspResponse(job);
    default:
      CqemKernelLog().WriteNumberLine("CqemVerifyJob: no worker for kind ", static_cast<LONG>(m_dwKind), 10, 0);
      return QEM_E_NOT_SUPPORTED;
  }
}

// Does more than return a code: it also aborts the kernel. Both the pre-check and the later check
// come through here, so changed data has the same effect at either point.
DWORD CqemVerifyJob::ShownDataDiffers() {
  CqemKernelLog().WriteLine("Verify: the shown data is not the data verified");
  static_cast<void>(AbortKernel());
  return kQemStatusDocumentChanged;
}

// False means either a different digest or one that couldn't be computed, for instance because the
// file is gone. The caller treats both as changed data, so an unreadable file can't pass as
// unchanged. A null data means the digest is taken over m_strInputFile, which must then be set.
bool CqemVerifyJob::CheckDigest(DWORD digestId, const CqemString& expected, const CqemString* data) {
  CqemString digest;
  if (data) {
    if (CqemDigest(digestId, *data, digest, false) != 1) return false;
  } else {
    if (m_strInputFile.IsEmpty()) return false;
    if (!CqemSucceeded(CqemCryptoProvider::Instance().DigestFile(digestId, m_strInputFile.GetText(), -1, -1,
                                                                 digest)))
      return false;
  }
  return digest.IsEqual(expected) == QEM_S_OK;
}

// Runs after the verification to show that the data is still what the user was shown. The
// algorithm is taken from the DigestInfo itself, and the header is cut off before the comparison.
// For SHA-256 with 51 bytes that leaves 51 - 19 = 32. An empty or undecodable item gives
// QEM_E_INVALID_PARAMETER and does not abort the kernel.
DWORD CqemVerifyJob::CheckShownDigest(const CqemString& base64DigestInfo, const CqemString* data) {
  CqemString text(base64DigestInfo);
  CqemString digestInfo;
  if (text.IsEmpty() || digestInfo.Base64Decode(text) != 1 || digestInfo.IsEmpty())
    return QEM_E_INVALID_PARAMETER;
  const DWORD id = CqemDigestInfoToAlgId(digestInfo);
  const CqemDigestInfo* info = id == QEM_E_INVALID_PARAMETER ? nullptr : CqemFindDigestInfo(id);
  if (!info) return QEM_E_INVALID_PARAMETER;
  CqemString expected;
  if (!CqemSucceeded(expected.SetBytes(digestInfo.GetData() + info->headerLength,
                                       digestInfo.GetLength() - info->headerLength)))
    return QEM_E_MEMORY;
  return CheckDigest(id, expected, data) ? QEM_S_OK : ShownDataDiffers();
}

// Handles an item holding a SHA-1 DigestInfo: the data is hashed again with SHA-1, and on a match
// the item is replaced by the SHA-256 form, which CheckShownDigest uses later. A DigestInfo of
// another algorithm passes unchecked here and is left to that later check. With writeSha256Always
// a missing or undecodable item is filled in as well. The text that finally applies is returned in
// shown.
DWORD CqemVerifyJob::PrecheckSha1(CqemWrapIqemJob& job, DWORD item, const CqemString* data,
                                  CqemString& shown, bool writeSha256Always) {
  shown.Free();
  if (!CqemSucceeded(job.GetString(item, shown))) shown.Free();
  CqemString text(shown);  // decoding compacts its source
  CqemString digestInfo;
  const bool present = !text.IsEmpty() && digestInfo.Base64Decode(text) == 1 && !digestInfo.IsEmpty();
  const CqemDigestInfo* sha1 = CqemFindDigestInfo(kQemIdSha1);
  // The standard SHA-1 header has 15 bytes, so 16 asks for at least one byte of digest behind it.
  // A shortened digest still counts as SHA-1 and then fails the full comparison below.
  const bool isSha1 = present && sha1 && digestInfo.GetLength() >= 16 &&
                      std::memcmp(digestInfo.GetData(), sha1->header, sha1->headerLength) == 0;
  if (isSha1) {
    CqemString own;
    bool digested;
    if (data) {
      digested = CqemDigest(kQemIdSha1, *data, own, true) == 1;
    } else {
      // The SHA-256 form written below rides on this read.
      if (CqemFileDigestMemo* memo = CqemFileDigestMemo::Current()) memo->Expect(kQemIdSha256);
      CqemString digest;
      digested = CqemSucceeded(CqemCryptoProvider::Instance().DigestFile(kQemIdSha1, m_strInputFile.GetText(),
                                                                         -1, -1, digest)) &&
                 CqemSucceeded(own.SetBytes(sha1->header, sha1->headerLength));
      if (digested) own.AppendString(digest);
    }
    // The whole DigestInfo is compared, header included. Data that couldn't be hashed is treated
    // as changed.
    if (!digested || own.IsEqual(digestInfo) != QEM_S_OK) {
      const DWORD result = ShownDataDiffers();
      if (m_dwDoJobFlags & kShownDataMessage) {
        // The explanation of the changed document, then the failure text below it.
        CqemString text = CqemKernelText(5095);
        text.Append("\r\n");
        text.AppendString(CqemKernelText(kQemTextFileFailed));
        const CqemString caption = job.GetCaption();
        static_cast<void>(CqemKernelMessageBox(text.GetText(), kMbIconExclamation,
                                               caption.IsEmpty() ? nullptr : caption.GetText()));
      }
      return result;
    }
  }
  // Reached with SHA-1 only after a match, so the stronger digest is taken of data just confirmed.
  // If it can't be computed, item and shown keep their old text and the pre-check still succeeds.
  if (isSha1 || (writeSha256Always && !present)) {
    CqemString base64;
    if (Sha256DigestInfo(data, m_strInputFile, base64)) {
      ReplaceText(job, item, base64);
      shown = base64;
    }
  }
  return QEM_S_OK;
}

// Decides on the dialog and, for flags of -1, also replaces the result: with 0 for the data kind,
// else with the signer count. Otherwise bit 30 silences failures and bit 31 silences successes.
// With 0x80000000 a result of 1 or more stays quiet while a negative one opens the dialog;
// 0xC0000000 silences both. As a signed number an error code is negative, and 0 counts as a
// failure too.
bool CqemVerifyJob::ResultDialogWanted(LONG flags, DWORD& result, DWORD signerCount) const noexcept {
  if (flags == -1) {
    result = m_dwKind == kQemVerifyData ? 0 : signerCount;
    return false;
  }
  if (m_dwDoJobFlags & kNoDialogs) return false;
  const DWORD f = static_cast<DWORD>(flags);
  if (static_cast<LONG>(result) < 1) return (f & 0x40000000u) == 0;
  return (f & 0x80000000u) == 0;
}

// The busy state is left before the dialog opens, so the kernel isn't held busy while the user
// reads. Clearing bit 0 records this, and a second call then doesn't leave again. Without an
// installed hook nothing is shown, but the busy state has been given up all the same.
void CqemVerifyJob::ShowResultDialog(CqemWrapIqemJob& job, CqemSigner& verified) {
  if ((m_dwState & 1) && m_pBusy) static_cast<void>(m_pBusy->Leave());
  m_dwState &= ~1u;
  const CqemVerifyResultDialogHook& show = CqemGetUiHooks().showVerifyResult;
  if (show) show(job.GetParentWindow(), m_strInputFile, verified);
}

// Gives up the busy state just as the signer overload does. The hook here also receives the job
// itself.
void CqemVerifyJob::ShowResultDialog(CqemWrapIqemJob& job, CqemXmlVerifyResult& verified) {
  if ((m_dwState & 1) && m_pBusy) static_cast<void>(m_pBusy->Leave());
  m_dwState &= ~1u;
  const CqemVerifyXmlResultDialogHook& show = CqemGetUiHooks().showXmlVerifyResult;
  if (show) show(job.GetParentWindow(), m_strInputFile, verified, job);
}

// Without a file name in the job there is no protocol and nothing to end. A missing number counts
// as 0.
void CqemVerifyJob::OpenProtocol(CqemWrapIqemJob& job) {
  CqemString path;
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_PROTOCOLFILE, path)) || path.IsEmpty()) return;
  LONG number = 0;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_PROTOCOLNUMBER, number))) number = 0;
  // A nested Start answers 0 and must not be ended by this job.
  const DWORD started = CqemXmlWriter::Instance().Start(path.GetText(), number);
  m_bProtocolOpened = started != 0;
}

// Clears the flag before ending the writer, so that the call at a worker's end and the one in the
// destructor together end it once.
void CqemVerifyJob::CloseProtocol() noexcept {
  if (!m_bProtocolOpened) return;
  m_bProtocolOpened = false;
  static_cast<void>(CqemXmlWriter::Instance().End());
}

DWORD CqemVerifyJob::VerifyFile(CqemWrapIqemJob& job) {
  Reset();
  if (!CqemSucceeded(ReadFileType(job))) return QEM_E_INVALID_PARAMETER;
  LONG format = 0;
  CqemString shown;  // the shown data's DigestInfo, base64, as the pre-check leaves it
  // XML signatures branch off before the file names are taken apart, so the rules for separate
  // signatures below don't apply to them. They get the same pre-check over the input file.
  if (CqemSucceeded(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, format)) && (format & kXmlSignature)) {
    const DWORD pre = PrecheckSha1(job, QEMJOB_NP_DATADIGEST, nullptr, shown);
    if (!CqemSucceeded(pre)) return pre;
    return VerifyFileXML(job, shown);
  }

  // The separate signature and its content file.
  CqemString contentFile = m_strInputFile;
  CqemString signatureFile;
  // Here the input names the signature, and the content's name is found by dropping the last
  // extension: "/tmp/a.txt.p7s" gives "/tmp/a.txt". The dot is searched only behind the last
  // slash, so "/x.d/file" has none and content and signature keep the same name.
  if ((m_dwFileFlags & kSeparateSignature) && m_dwFileKind == 0) {
    signatureFile = m_strInputFile;
    const char* text = m_strInputFile.GetText();
    const char* slash = std::strrchr(text, '/');
    const char* dot = std::strrchr(slash ? slash : text, '.');
    if (dot) static_cast<void>(m_strInputFile.Mid(contentFile, 0, static_cast<DWORD>(dot - text)));
  } else if (CqemSucceeded(job.GetString(QEMJOB_NP_SIGNATUREFILENAME, signatureFile)) && !signatureFile.IsEmpty()) {
    CqemUnquoteItem(signatureFile);
  }
  // The shown data is the content, whichever file holds the signature.
  m_strInputFile = contentFile;
  const DWORD pre = PrecheckSha1(job, QEMJOB_NP_DATADIGEST, nullptr, shown);
  if (!CqemSucceeded(pre)) return pre;

  CqemTime verificationTime;
  CqemString timeText;
  const bool haveTime =
      CqemSucceeded(job.GetString(QEMJOB_NP_VERIFICATIONTIME, timeText)) && !timeText.IsEmpty();
  // A time that was given but can't be parsed ends the job, instead of quietly verifying for
  // another moment. CheckCertificate is more lenient and falls back to now.
  if (haveTime && verificationTime.SetText(timeText.GetText()) != QEM_S_OK) return QEM_E_INVALID_PARAMETER;

  LONG flags = 0;
  static_cast<void>(ReadFlags(job, flags));
  OpenProtocol(job);
  CqemKernelLog().WriteLine("VerifyFile >");

  CqemSigner signer(m_kernel);
  signer.m_pJob = &job;
  signer.m_pTrustAnchors = m_pTrustAnchors;
  // A verification always reads a signature: never a new document made of the file.
  const DWORD loaded = signatureFile.IsEmpty() && !(m_dwFileFlags & kSeparateSignature)
                           ? signer.LoadSignature(contentFile)
                           : signer.Load(contentFile, signatureFile);
  if (haveTime) signer.m_signedData.m_signerInfos.m_time = verificationTime;
  // A signature that failed to load doesn't end the worker. NotLoaded supplies the result, and
  // dialog, items and report follow as for any other outcome.
  DWORD result = CqemSucceeded(loaded) ? signer.Verify(flags) : signer.NotLoaded(loaded);

  // The file may have changed while it was being verified, hence the second look. It is skipped
  // when the job brought no digest. A failure returns with no dialog, result items or report.
  if (!shown.IsEmpty()) {
    const DWORD checked = CheckShownDigest(shown);
    if (!CqemSucceeded(checked)) {
      LogResult(checked);
      return checked;
    }
  }
  // This may overwrite result with the signer count, so it has to come before the next line, which
  // puts the load failure back.
  if (ResultDialogWanted(flags, result, signer.m_dwSignerCount)) ShowResultDialog(job, signer);
  if (!CqemSucceeded(loaded)) result = signer.NotLoaded(loaded);  // never a count of none
  static_cast<void>(signer.WriteResults(job));
  CallReportModule(job, signer, m_strInputFile);
  LogResult(result);
  CloseProtocol();
  return result;
}

namespace {

// The XML-signature component's job on the file: the records DER.
DWORD ReadXmlRecords(CqemWrapIqemJob& job, const CqemString& file, CqemString& records) {
  CqemModule& module = CqemKernelFixedModules().XmlSignature();
  // GetData is needed here, unlike in the report call, because the records are fetched from the
  // module afterwards.
  if (!module.m_bLoaded || !module.SetJob || !module.SetData || !module.DoJob || !module.GetData || !module.CloseJob)
    return QEM_E_NOT_SUPPORTED;
  CqemModuleJobRun run(module, QEMJOB_JOB_XMLSIG_RECORDS);
  if (!run.Succeeded()) return run.Result();
  const auto setText = [&](DWORD id, const CqemString& text) {
    platform::OwnedVariant value;
    value->vt = VT_BSTR;
    value->bstrVal = qem::kernel::NewBstr(text);
    if (!value->bstrVal) return run.SetResult(QEM_E_MEMORY);
    run.Set(id, std::move(value));
  };
  setText(QEMJOB_NP_INPUTFILENAME, file);
  // Optional items of the job, passed on under the same ids. One that the job lacks is simply not
  // set, and after a failure no further one is read.
  for (DWORD id : {QEMJOB_NP_XMLRESULT, QEMJOB_NP_XMLINPUT1, QEMJOB_NP_XMLSELECTION}) {
    CqemString text;
    if (run.Succeeded() && CqemSucceeded(job.GetString(id, text))) setText(id, text);
  }
  run.Run(0);
  if (run.Succeeded()) {
    platform::OwnedVariant value;
    run.SetResult(run.Get(QEMJOB_NP_XMLRECORDS, 0, value));
    // The records come as the bytes of the string.
    if (run.Succeeded() && (value->vt != VT_BSTR ||
                            records.SetBytes(reinterpret_cast<const char*>(value->bstrVal),
                                             SysStringByteLen(value->bstrVal)) != 1))
      run.SetResult(QEM_E_INVALID_PARAMETER);
  }
  return run.Result();
}

}  // namespace

// Works in two stages: the component extracts records from the file, then CqemXmlVerifyResult
// parses and verifies them here against the job's trust anchors. If the component fails, its code
// is returned at once, without dialog or result items. Records that arrive but don't parse still
// go through dialog, items and report as a failure.
DWORD CqemVerifyJob::VerifyFileXML(CqemWrapIqemJob& job, const CqemString& shown) {
  CqemString records;
  DWORD status = ReadXmlRecords(job, m_strInputFile, records);
  if (!CqemSucceeded(status)) return status;
  LONG flags = 0;
  static_cast<void>(ReadFlags(job, flags));
  CqemXmlVerifyResult verified;
  CqemString timeText;
  if (CqemSucceeded(job.GetString(QEMJOB_NP_VERIFICATIONTIME, timeText)) && !timeText.IsEmpty() &&
      verified.m_time.SetText(timeText.GetText()) != QEM_S_OK)
    return QEM_E_INVALID_PARAMETER;
  OpenProtocol(job);
  CqemKernelLog().WriteLine("VerifyFileXML >");
  DWORD result = verified.Parse(records);
  if (CqemSucceeded(result)) {
    result = verified.Verify(m_pTrustAnchors);
  } else {
    // Records that do not read decide nothing: a failure, and a status that is not valid.
    verified.m_dwStatus = QEM_E_VERIFY_NOT_VALID;
    if (result == 0) result = QEM_E_INVALID_PARAMETER;
  }
  // Compares the file again after the component has read it, since the records say nothing about a
  // later change. A job without a digest item skips this.
  if (!shown.IsEmpty()) {
    const DWORD checked = CheckShownDigest(shown);
    if (!CqemSucceeded(checked)) {
      CloseProtocol();
      return checked;
    }
  }
  if (ResultDialogWanted(flags, result, verified.GetCount())) ShowResultDialog(job, verified);
  static_cast<void>(verified.WriteResults(job));
  CallReportModule(job, verified, m_strInputFile);
  char line[48];
  std::snprintf(line, sizeof line, "< VerifyFileXML, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
  CloseProtocol();
  return result;
}

DWORD CqemVerifyJob::VerifyData(CqemWrapIqemJob& job) {
  m_dwFileFlags = 0;
  CqemString signature, data;
  // The presence of a decodable signature item selects the form. With it the input data is the
  // bare content; without it the input data has to be the signature message itself.
  const bool separate = Decoded(job, kItemSeparateSignature, signature);
  if (separate) m_dwFileFlags = kSeparateSignature;
  if (!Decoded(job, QEMJOB_NP_INPUTDATA, data)) return QEM_E_INVALID_PARAMETER;

  CqemString shown, shownSignature;  // as the pre-checks leave them
  DWORD pre = PrecheckSha1(job, QEMJOB_NP_INPUTDATADIGEST, &data, shown);
  if (!CqemSucceeded(pre)) return pre;
  if (separate) {
    // The last argument fills in a SHA-256 digest when the job brought none for the signature, so
    // the second check below has something to compare with. For the data itself no digest is
    // filled in.
    pre = PrecheckSha1(job, QEMJOB_NP_SEPARATESIGNATUREDIGEST, &signature, shownSignature, true);
    if (!CqemSucceeded(pre)) return pre;
  }
  LONG flags = 0;
  static_cast<void>(ReadFlags(job, flags));
  OpenProtocol(job);

  CqemSigner signer(m_kernel);
  signer.m_pJob = &job;
  signer.m_pTrustAnchors = m_pTrustAnchors;
  const DWORD loaded = separate ? signer.LoadFromMemoryWithData(signature.GetData(), signature.GetLength(), data)
                                : signer.LoadFromMemory(data.GetData(), data.GetLength());
  DWORD result = CqemSucceeded(loaded) ? signer.Verify(flags) : signer.NotLoaded(loaded);

  // Not conditional as in VerifyFile: a job without a digest for its input data ends here with
  // QEM_E_INVALID_PARAMETER, even after a successful verification. The signature's digest is
  // checked only in the separate form and only when the data passed.
  DWORD checked = CheckShownDigest(shown, &data);
  if (CqemSucceeded(checked) && separate) checked = CheckShownDigest(shownSignature, &signature);
  if (!CqemSucceeded(checked)) {
    LogResult(checked);
    return checked;
  }
  if (ResultDialogWanted(flags, result, signer.m_dwSignerCount)) ShowResultDialog(job, signer);
  if (!CqemSucceeded(loaded)) result = signer.NotLoaded(loaded);  // never a count of none
  static_cast<void>(signer.WriteResults(job));
  CallReportModule(job, signer, CqemString());
  LogResult(result);
  CloseProtocol();
  return result;
}

// Verifies a signature without having the content: the caller's DigestInfo is set in the content's
// place. Both items are required. As no data was shown, there is no digest check, and neither a
// protocol nor a report is produced.
DWORD CqemVerifyJob::VerifyDigest(CqemWrapIqemJob& job) {
  CqemString digestInfo, signature;
  if (!Decoded(job, QEMJOB_NP_DIGESTINFO, digestInfo) || !Decoded(job, QEMJOB_NP_PKCS7, signature))
    return QEM_E_INVALID_PARAMETER;
  CqemTime verificationTime;
  CqemString timeText;
  const bool haveTime =
      CqemSucceeded(job.GetString(QEMJOB_NP_VERIFICATIONTIME, timeText)) && !timeText.IsEmpty();
  if (haveTime && verificationTime.SetText(timeText.GetText()) != QEM_S_OK) return QEM_E_INVALID_PARAMETER;
  LONG flags = 0;
  static_cast<void>(ReadFlags(job, flags));
  CqemKernelLog().WriteLine("VerifyDigest >");

  CqemSigner signer(m_kernel);
  signer.m_pJob = &job;
  signer.m_pTrustAnchors = m_pTrustAnchors;
  // The signature is read first, then the DigestInfo is put into its content. A failure of either
  // is a parameter error and writes no result items, unlike a failed load in the file worker.
  if (!CqemSucceeded(signer.ReadFromMemory(signature.GetData(), signature.GetLength())) ||
      !CqemSucceeded(signer.m_signedData.m_content.SetDigestInfo(digestInfo)))
    return QEM_E_INVALID_PARAMETER;
  if (haveTime) signer.m_signedData.m_signerInfos.m_time = verificationTime;
  DWORD result = signer.Verify(flags);
  static_cast<void>(signer.WriteResults(job));
  // The result items are already written at this point, so a caller asking for the count gets
  // both. ResultDialogWanted below therefore never sees -1 from this worker.
  if (flags == -1) return signer.m_dwSignerCount;
  // Unlike the file workers this one keeps the busy state while its dialog is open.
  const CqemVerifyResultDialogHook& show = CqemGetUiHooks().showVerifyResult;
  if (ResultDialogWanted(flags, result, signer.m_dwSignerCount) && show)
    show(job.GetParentWindow(), m_strInputFile, signer);
  char line[48];
  std::snprintf(line, sizeof line, "< VerifyDigest, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
  return result;
}

// Takes the certificate from the Base64 item or, if that is missing or empty, from the input file
// as DER or PEM. An item that is present but doesn't decode is an error, and the file isn't tried.
// The answer is the certificate's own status code after the chain check.
DWORD CqemVerifyJob::CheckCertificate(CqemWrapIqemJob& job) {
  if (m_kernel.IsStopping()) return QEM_E_FAILURE;
  CqemTime checkTime;
  CqemString timeText;
  if (CqemSucceeded(job.GetString(kQemSigSigningTime, timeText)) && !timeText.IsEmpty() &&
      checkTime.SetText(timeText.GetText()) != QEM_S_OK)
    checkTime = CqemTime();  // not parsable: now

  CqemCertificate certificate;
  CqemString text;
  if (CqemSucceeded(job.GetString(QEMJOB_NP_CERTIFICATE, text)) && !text.IsEmpty()) {
    if (certificate.m_der.Base64Decode(text) != 1 || certificate.m_der.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  } else {
    if (!CqemSucceeded(ReadInputFile(job))) return QEM_E_INVALID_PARAMETER;
    CqemString bytes;
    if (!ReadWhole(m_strInputFile, bytes)) return QEM_E_INVALID_PARAMETER;
    // PEM: the base64 between the BEGIN and END lines.
    const char* begin = std::strstr(bytes.GetText(), "-----BEGIN");
    if (begin) {
      // The body starts behind the first line end after BEGIN and stops at the next END, so only
      // the first block of a file is used. With the usual 27-character BEGIN line, "MIIB" and a
      // line end, body is 27 and end is 33, which gives 33 - 27 - 1 = 5 bytes. The trailing line
      // end goes to the decoder too.
      const char* body = std::strchr(begin, '\n');
      const char* end = body ? std::strstr(body, "-----END") : nullptr;
      if (!end) return QEM_E_INVALID_PARAMETER;
      CqemString pem;
      if (!CqemSucceeded(pem.SetBytes(body + 1, static_cast<DWORD>(end - body - 1))) ||
          certificate.m_der.Base64Decode(pem) != 1)
        return QEM_E_INVALID_PARAMETER;
    } else {
      certificate.m_der = bytes;
    }
  }
  if (certificate.Decode() != 1) return QEM_E_INVALID_PARAMETER;

  CqemCertList installed;
  CqemCertList* anchors = m_pTrustAnchors;
  if (!anchors) {
    static_cast<void>(CqemInitTrustAnchors(installed, 0));
    anchors = &installed;
  }
  // Kept apart from the anchors on purpose: the checked certificate joins the candidates for
  // building a chain, but not the anchors, so being submitted doesn't make it trusted. Copies are
  // added, which leaves the job's own anchor list unchanged.
  CqemCertList candidates;
  for (DWORD i = 0; i < anchors->GetCount(); ++i)
    if (const CqemCertificate* anchor = anchors->GetAt(i)) static_cast<void>(candidates.AddCopyUnique(*anchor));
  static_cast<void>(candidates.AddCopyUnique(certificate));
  static_cast<void>(qem::validation::VerifyCertificate(certificate, &checkTime, &candidates,
                                                       anchors, 0, nullptr, 0));
  const DWORD status = certificate.GetStatusCode();
  // The checked certificate is shown when the job allows dialogs; the answer stays the check's.
  if (!(m_dwDoJobFlags & kNoDialogs))
    if (const auto show = CqemGetUiHooks().showCertificate)
      static_cast<void>(show(job.GetParentWindow(), certificate));
  static_cast<void>(CqemWriteCertificateData(job, &certificate, 0));
  return status;
}

// The list is passed in by the caller because the returned pointer may refer to it: it must live
// as long as the anchors are used. It stays empty when the job has anchors of its own.
CqemCertList* CqemVerifyJob::AnchorsOr(CqemCertList& installed) {
  if (m_pTrustAnchors) return m_pTrustAnchors;
  static_cast<void>(CqemInitTrustAnchors(installed, 0));
  return &installed;
}

// Common exit for input that can't be read as what the job asks about. The caller gets the same
// code with or without the message, and no result items are written on this way.
DWORD CqemVerifyJob::NotDecodable(CqemWrapIqemJob& job) {
  if (!(m_dwDoJobFlags & kNoDialogs)) CqemKernelMessageBox(5253, job.GetCaption(), 0);
  return QEM_E_INVALID_PARAMETER;
}

namespace {

// A trial decode that tells whether a file holds a token at all. One that doesn't is passed over,
// so CheckTimeStamp can still turn to the token item.
bool ParsesAsToken(const CqemString& bytes) {
  CqemTimeStampToken probe;
  probe.m_image = bytes;
  return CqemSucceeded(probe.Decode()) && probe.m_bKind != CqemTimeStampToken::kUnusable;
}

// Used to tell a response from a certificate by content, since either may be in either of the two
// files.
bool ParsesAsOcspResponse(const CqemString& bytes) {
  CqemOcspResponse probe;
  return CqemSucceeded(probe.SetImage(bytes)) && probe.Parse() == QEM_S_OK;
}

// The three texts of a token's or response's algorithm check, in the signer's places: the
// catalogue's description and version, and the date from which an algorithm used counts as
// unsuitable (none when all are suitable).
void WriteAlgorithmCheckTexts(CqemWrapIqemJob& job, const CqemString& description, const CqemString& version,
                              const CqemString& unsafeSince) {
  const std::pair<DWORD, const CqemString*> texts[] = {{kQemSigDigestAlgorithm, &description},
                                                       {kQemSigSignatureAlgorithm, &version},
                                                       {kQemSigSuitableUntil, &unsafeSince}};
  // An empty text is not written at all, so its item being absent is the sign that there is
  // nothing to say.
  for (const auto& [id, text] : texts)
    if (!text->IsEmpty()) static_cast<void>(job.SetString(id, *text, 0));
}

// The token's findings as a status code of the signature checks.
DWORD TimeStampStatus(DWORD bits, DWORD certificateWord) noexcept {
  using T = CqemTimeStampToken;
  if ((bits & T::kVerified) && (bits & (T::kImprintMismatch | T::kSignatureInvalid)))
    return QEM_E_VERIFY_DIGEST_FAILED;
  if (bits & (T::kImprintMismatch | T::kSignatureInvalid)) return QEM_E_VERIFY_DIGEST_FAILED;
  // The order of the tests ranks the findings, and the first match decides. A token with both a
  // wrong imprint and a bad certificate has already been answered as a digest failure above.
  if (bits & T::kCertificateReference) return QEM_E_VERIFY_SIGNATURE_FAILED;
  if ((bits & (T::kNoTimeStampingUsage | T::kCallerMark | T::kSignerCertificateInvalid | T::kNoSignerCertificate)) ||
      certificateWord >= 0xC0000000u)
    return QEM_E_VERIFY_CERTIFICATE_FAILED;
  // With no finding bit left, the top two bits of the certificate word decide. 0x80000000 to
  // 0xBFFFFFFF means not established, 0x40000000 to 0x7FFFFFFF valid with a note, and anything
  // lower valid. For example 0x80000004 gives QEM_W_VERIFY_NOT_ESTABLISHED. The limits must be
  // tested from the top down.
  if (certificateWord >= 0x80000000u) return QEM_W_VERIFY_NOT_ESTABLISHED;
  if (certificateWord >= 0x40000000u) return QEM_S_VERIFY_VALID_NOTE;
  return QEM_S_VERIFY_VALID;
}

}  // namespace

DWORD CqemVerifyJob::CheckTimeStamp(CqemWrapIqemJob& job) {
  CqemString data, token, bytes;
  // Decodable input data selects the data form, and that changes what the input file name means:
  // there it names the token, whereas in the file form it names the stamped file and the token has
  // an item of its own.
  const bool dataForm = Decoded(job, QEMJOB_NP_INPUTDATA, data);
  CqemString name;
  if (dataForm) {
    if (CqemSucceeded(job.GetString(QEMJOB_NP_INPUTFILENAME, name)) && !name.IsEmpty()) {
      CqemUnquoteItem(name);
      if (ReadWhole(name, bytes) && ParsesAsToken(bytes)) token = bytes;
    }
  } else {
    if (!CqemSucceeded(ReadInputFile(job))) return NotDecodable(job);
    if (CqemSucceeded(job.GetString(QEMJOB_NP_TIMESTAMPFILENAME, name)) && !name.IsEmpty()) {
      CqemUnquoteItem(name);
      if (ReadWhole(name, bytes) && ParsesAsToken(bytes)) token = bytes;
    }
  }
  // The token item is the fallback for both forms, used when no file was named or the named one
  // couldn't be read as a token.
  if (token.IsEmpty() && !Decoded(job, QEMJOB_NP_TIMESTAMP, token)) return NotDecodable(job);

  CqemTimeStampToken stamp;
  stamp.m_image = token;
  if (!CqemSucceeded(stamp.Decode()) || stamp.m_bKind == CqemTimeStampToken::kUnusable) return NotDecodable(job);
  CqemCertList installed;
  CqemCertList* anchors = AnchorsOr(installed);
  CqemCertList candidates;
  for (DWORD i = 0; i < anchors->GetCount(); ++i)
    if (const CqemCertificate* anchor = anchors->GetAt(i)) static_cast<void>(candidates.AddCopyUnique(*anchor));
  // The second argument says how to take the first: 1 for the data itself, 2 for the name of a
  // file.
  const DWORD checked = dataForm ? stamp.Verify(data, 1, &candidates, anchors)
                                 : stamp.Verify(m_strInputFile, 2, &candidates, anchors);
  // An unusable token (0) decides nothing; otherwise the findings do.
  const DWORD status =
      checked == 0 ? QEM_E_VERIFY_NOT_VALID
                   : TimeStampStatus(stamp.m_dwStatusBits, stamp.m_signerCert.m_dwStatusWord);
  static_cast<void>(job.SetNumber(kQemReportOverallStatus, static_cast<LONG>(status)));
  static_cast<void>(job.SetNumber(kQemStampStatusBits, static_cast<LONG>(stamp.m_dwStatusBits)));
  CqemTime stamped;
  CqemString timeText;
  // A time that can't be read or formatted leaves the item unwritten and doesn't change the
  // status.
  if (CqemSucceeded(stamp.GetTime(stamped)) && CqemSucceeded(stamped.Format(timeText, "")))
    static_cast<void>(job.SetString(kQemStampTime, timeText, 0));
  static_cast<void>(
      job.SetNumber(kQemSigCertificateWord, static_cast<LONG>(stamp.m_signerCert.m_dwStatusWord)));
  static_cast<void>(job.SetNumber(kQemSigCertificateDetail,
                                  static_cast<LONG>(stamp.m_signerCert.m_dwDetailFlags)));
  static_cast<void>(job.SetNumber(kQemSigCertificateResult,
                                  static_cast<LONG>(stamp.m_signerCert.m_dwResultWord)));
  // Without a signer certificate in the token, neither it nor the algorithm texts are written; the
  // status words above are written in any case.
  if (!stamp.m_signerCertDer.IsEmpty()) {
    static_cast<void>(job.SetString(kQemSigCertificate, stamp.m_signerCertDer, 1));
    WriteAlgorithmCheckTexts(job, stamp.m_catalogueDescription, stamp.m_catalogueVersion, stamp.m_unsafeSince);
  }
  return status;
}

DWORD CqemVerifyJob::CheckOcspResponse(CqemWrapIqemJob& job) {
  CqemString response, certificateDer;
  // The two file names may come in either order. The first file that parses as a response is taken
  // as such, and another becomes the certificate. Missing names and unreadable files are skipped,
  // and what is still lacking afterwards is taken from the Base64 items.
  for (DWORD id : {QEMJOB_NP_INPUTFILENAME, QEMJOB_NP_TIMESTAMPFILENAME}) {
    CqemString name, bytes;
    if (!CqemSucceeded(job.GetString(id, name)) || name.IsEmpty()) continue;
    CqemUnquoteItem(name);
    if (!ReadWhole(name, bytes)) continue;
    if (response.IsEmpty() && ParsesAsOcspResponse(bytes))
      response = bytes;
    else if (certificateDer.IsEmpty())
      certificateDer = bytes;
  }
  if (response.IsEmpty() && !Decoded(job, QEMJOB_NP_OCSPRESPONSE, response))
    return NotDecodable(job);
  if (certificateDer.IsEmpty() && !Decoded(job, QEMJOB_NP_CERTIFICATE, certificateDer))
    return NotDecodable(job);

  CqemCertificate certificate;
  certificate.m_der = certificateDer;
  if (certificate.Decode() != 1) return NotDecodable(job);
  CqemOcspResponse answer;
  if (!CqemSucceeded(answer.SetImage(response)) || answer.Parse() != QEM_S_OK) return NotDecodable(job);

  CqemCertList installed;
  CqemCertList* anchors = AnchorsOr(installed);
  CqemCertList candidates;
  for (DWORD i = 0; i < anchors->GetCount(); ++i)
    if (const CqemCertificate* anchor = anchors->GetAt(i)) static_cast<void>(candidates.AddCopyUnique(*anchor));
  // The issuer is needed to match the response's certificate id. Without one among the anchors no
  // check takes place and the status stays QEM_E_VERIFY_NOT_VALID.
  static_cast<void>(certificate.FindIssuers(&candidates));
  CqemCertificate* issuer = certificate.m_issuers.GetAt(0);

  // Positive only for a good answer about this very certificate from a validated, trusted
  // responder, decided as chain validation decides an answer (the status in the check's word,
  // not the element's tag), at the time it speaks of; a revoked, foreign or untrusted answer
  // must not read as success.
  DWORD status = QEM_E_VERIFY_NOT_VALID;
  if (issuer) {
    CqemString report;
    qem::validation::CheckOcspResponse(answer, report, &certificate, issuer, &candidates, anchors,
                                       nullptr, 0);
    const bool matches = answer.MatchesCertId(certificate, *issuer) == QEM_S_OK;
    // Serves as both times of the decision, so an old stored response is judged for the moment it
    // was produced and isn't refused for its age now.
    const CqemTime producedAt = answer.GetProducedAt();
    const bool good = CqemDecideOcspAnswer(&answer, &producedAt, &producedAt, answer.m_dwStatusWord,
                                           answer.m_dwResponderFlags,
                                           QEM_W_VERIFY_NOT_ESTABLISHED) == QEM_S_VERIFY_VALID;
    // Revocation is tested before the good case, and both need a matching certificate id. An
    // answer about another certificate therefore proves neither and leaves the status as not
    // valid.
    if (matches && certificate.m_revocationTime.GetKind() == 0)
      status = QEM_E_VERIFY_CERTIFICATE_FAILED;
    else if (matches && good)
      status = QEM_S_VERIFY_VALID;
  }
  // Read from the certificate, not from the answer: the check above records its words there. They
  // are written for every outcome that gets this far.
  static_cast<void>(job.SetNumber(kQemSigOcspFlags, static_cast<LONG>(certificate.m_dwOcspFlags)));
  static_cast<void>(job.SetNumber(kQemSigOcspResponderFlags,
                                  static_cast<LONG>(certificate.m_dwOcspResponderFlags)));
  // Names the certificate behind the response's signature when one can be found. The status is
  // settled by now, so this only adds evidence for the caller.
  if (CqemCertificate* responder =
          qem::validation::FindOcspResponder(answer, issuer, &candidates)) {
    static_cast<void>(job.SetString(kQemSigCertificate, responder->m_der, 1));
    WriteAlgorithmCheckTexts(job, answer.m_catalogueDescription, answer.m_catalogueVersion, answer.m_unsafeSince);
  }
  return status;
}
