// The certificate choice and SignFile through the kernel's jobs.
#include "connector/jobs/kernel_signing.h"

#include "connector/connection/connector_ids.h"
#include "connector/jobs/kernel_job.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"

using namespace qem::cnn;

namespace {

// Runs two kernel jobs for signing, each in a CqemKernelJob that closes when its function returns.
// The first lets a certificate be chosen and reads back its subject text and container; the second
// takes such a container, or an empty one, and signs a file. Items must be put before Run and
// answers read after it, while the job is still open.
constexpr DWORD kKindSubjectText = 102;
constexpr LONG kDetached = 1, kAttached = 0;

}  // namespace

DWORD CqemChooseKernelSigner(CqemString& signerName, CqemString& container) {
  CqemKernelJob job(QEMJOB_JOB_SELECTCERT);
  if (!job.IsOpen() || !job.Run(0, nullptr, true)) return QEM_E_INVALID_PARAMETER;
  CqemString certificateText;
  if (!job.ReadText(QEMJOB_NP_TOKEN_CERTIFICATE, certificateText)) return QEM_E_INVALID_PARAMETER;
  CqemCertificate certificate;
  // A certificate that cannot be decoded leaves signerName as the caller passed it; the choice
  // still succeeds if the container can be read.
  if (certificate.m_der.Base64Decode(certificateText) == 1 && certificate.Decode() == 1)
    (void)certificate.BuildStatusText(kKindSubjectText, signerName);
  if (!job.ReadText(QEMJOB_NP_TOKEN_CONTAINER, container)) return QEM_E_INVALID_PARAMETER;
  return QEM_S_OK;
}

DWORD CqemKernelSignFile(const std::string& file, const std::string& signature, const CqemString& container,
                         bool detached, const std::map<DWORD, platform::OwnedVariant>& items) {
  CqemKernelJob job(kJobSignFile);
  if (!job.IsOpen() || !job.Put(QEMJOB_NP_INPUTFILENAME, CqemString(file.c_str()))) return 0;
  if (!container.IsEmpty()) (void)job.Put(QEMJOB_NP_TOKEN_CONTAINER, container);
  if (!signature.empty()) (void)job.Put(QEMJOB_NP_SIGNATUREFILENAME, CqemString(signature.c_str()));
  if (!job.Put(QEMJOB_NP_SIGNATUREFORMAT, detached ? kDetached : kAttached)) return 0;
  // One refused item ends the call before Run, so nothing is signed with part of the caller's
  // items.
  for (const auto& [id, value] : items)
    if (!job.Put(id, value.Get())) return 0;
  LONG stored = 0;
  (void)job.Run(0, &stored, true);
  return static_cast<DWORD>(stored);
}
