// CqemImportTrustListFile: the certificates of one signed ZIP container.
#include "core/trust/trust_list_import.h"

#include <new>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/config/policy_file.h"
#include "core/trust/internal/signed_list.h"
#include "core/trust/verify_file_job.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/file.h"
#include "platform/os/path.h"

namespace {

// Whether the kernel's verdict on the container lets it be imported.
bool AcceptVerdict(DWORD verdict) noexcept {
  if (verdict == QEM_W_VERIFY_NOT_ESTABLISHED) {
    LONG accept = 0;
    if (CqemGetPolicyTable().GetNumber("/Verification/TrustLists", "AcceptListsWithoutCRL",
                                       accept) == QEM_S_OK &&
        accept != 0)
      verdict = QEM_S_VERIFY_VALID;
  }
  return verdict == QEM_S_VERIFY_VALID || verdict == QEM_S_VERIFY_VALID_NOTE;
}

// A new empty file of this user's own in the temporary folder; empty text on failure.
CqemString PrivateTempFile() {
  CqemString path;
  char folder[MAX_PATH] = {};
  char name[MAX_PATH] = {};
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return path;
  if (GetTempFileNameA(folder, "qtl", 0, name) == 0) return path;
  path.SetText(name);
  return path;
}

// Deletes the work file however the import ends.
struct WorkFile {
  CqemString path;
  ~WorkFile() {
    if (path.GetLength()) (void)DeleteFileA(path.GetText());
  }
};

}  // namespace

DWORD CqemImportTrustListFile(CqemCertList& list, const char* container, BYTE kind, BYTE level,
                              CqemVerifyFileJob* job) noexcept {
  if (!container) return 0;
  // Without the kernel's job nothing here can validate the signer's chain: a container whose
  // signer is not known to be valid is not trusted.
  if (!job) return 0;
  try {
    DWORD word = 0;
    if (!AcceptVerdict(job->Run(container, 1, &word))) return 0;
    if (word & QEM_VERIFY_WORD_FINDING) return 0;

    CqemString image;
    if (image.LoadFile(container) != 1 || image.GetLength() == 0) return 0;
    qem::trust::SignedList signedList;
    if (qem::trust::ReadSignedList(image, signedList) != QEM_S_OK) return 0;

    // The archive goes to a file of its own: an archive of the same name beside the container
    // is the user's and stays as it is.
    WorkFile work{PrivateTempFile()};
    if (work.path.GetLength() == 0) return 0;
    if (signedList.content.SaveFile(work.path.GetText(), CREATE_ALWAYS) != QEM_S_OK) return 0;
    return list.LoadFromZip(work.path.GetText(), kind, level);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
