// The digest of data (0x1101) and the digest names it shares with the file digest.
#include "kernel/jobs/workflow_job.h"

#include "core/base/result_codes.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/digest_info.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/digest_algorithm.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/contract/signing_ids.h"

namespace dj = qem::data_jobs;

namespace {

// Computes the digest of a job's Base64 input and stores the result as text in the job. The
// algorithm name is resolved through a table to an id, which selects both the provider's digest
// and the DigestInfo header. The requested form then decides what is returned: header plus digest,
// the digest alone, or the input text itself.
struct DigestName {
  const char* name;
  LONG id;
};
constexpr DigestName kDigestNames[] = {
    {"SHA1", kQemIdSha1},     {"SHA224", kQemIdSha224}, {"SHA256", kQemIdSha256},
    {"SHA384", kQemIdSha384}, {"SHA512", kQemIdSha512}, {"RIPEMD160", kQemIdRipemd160},
    {"MD5", kQemIdMd5},
};

}  // namespace

DWORD CqemGetDigestAlgorithm(const CqemString& name, DWORD& id) noexcept {
  id = 0;
  // No name means SHA-256, so callers may leave the algorithm out.
  if (name.IsEmpty()) {
    id = static_cast<DWORD>(kQemIdSha256);
    return QEM_S_OK;
  }
  for (const DigestName& row : kDigestNames) {
    const CqemString candidate(row.name);
    // Case is ignored but the length must match: "sha256" is found, "SHA-256" with its seven
    // characters is not.
    if (name.GetLength() == candidate.GetLength() &&
        name.CompareNoCase(candidate.GetData(), candidate.GetLength()) == 0) {
      id = static_cast<DWORD>(row.id);
      return QEM_S_OK;
    }
  }
  return QEM_E_NOT_SUPPORTED;
}

DWORD CqemDataJob::DigestData(CqemWrapIqemJob& job) {
  static_cast<void>(CqemKernelLog().WriteLine("> DigestData"));
  CqemString inputText;
  if (!CqemSucceeded(job.GetString(QEMJOB_NP_INPUTDATA, inputText))) return QEM_E_INVALID_PARAMETER;
  CqemString encoded(inputText), data;
  // The provider refuses a string without storage: empty input is a digest of nothing.
  if (data.SetBytes("", 0) != 1 || data.Base64Decode(encoded) != 1) return QEM_E_INVALID_PARAMETER;

  CqemString name;
  // A failed read leaves the name empty, which selects the SHA-256 default below.
  if (!CqemSucceeded(job.GetString(dj::QEMJOB_NP_ALGDIGEST, name))) name.Free();
  DWORD digestId = 0;
  if (!CqemSucceeded(CqemGetDigestAlgorithm(name, digestId))) return QEM_E_INVALID_PARAMETER;
  const CqemDigestInfo* info = CqemFindDigestInfo(digestId);
  CqemString digest;
  if (!info || !CqemSucceeded(CqemCryptoProvider::Instance().Digest(digestId, data, digest)))
    return QEM_E_INVALID_PARAMETER;

  LONG form = 0;
  // Without a stated form the caller gets a DigestInfo.
  if (!CqemSucceeded(job.GetNumber(dj::QEMJOB_NP_DIGESTFORM, form))) form = dj::kFormDigestInfo;
  CqemString output;
  if (form == dj::kFormDigestInfo || form == dj::kFormBareDigest) {
    CqemString bytes;
    // The header goes first and the digest is appended to it: for SHA-256, 19 + 32 = 51 bytes
    // before encoding. For a bare digest the header is skipped and bytes starts empty.
    if (form == dj::kFormDigestInfo && bytes.SetBytes(info->header, info->headerLength) != 1)
      return QEM_E_EXCEPTION;
    if (bytes.AppendBytes(digest.GetData(), digest.GetLength()) != 1 ||
        output.Base64Encode(bytes) != 1)
      return QEM_E_EXCEPTION;
  } else {
    // Any other form hands back the input text as received, though bad Base64 or an unknown
    // algorithm has already ended the job.
    output = inputText;
  }
  return job.SetString(QEMJOB_NP_DATADIGEST, output, 0);
}
