// The file signing job (0x2000): the caller's shown-document check, the completed signature
// format, the file names, the key, the confirmation, the card signature and the written file.
#include "core/config/module_job_ids.h"
#include "kernel/jobs/item_quotes.h"
#include "kernel/jobs/workflow_job.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/base/result_codes.h"
#include "core/cms/cms_content.h"
#include "core/config/options_client.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/digest_info.h"
#include "core/crypto/file_digest_memo.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/sign_file_steps.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/handles.h"
#include "platform/os/replacement_file.h"

namespace {

constexpr DWORD kSignatureDigestItem = 0x800010B0u;  // QEMJOB_NP_SIGNATUREDIGEST

constexpr DWORD kAttached = 0x80000000u;
constexpr DWORD kDetached = 0x40000000u;

constexpr LONG kNoConfirmation = static_cast<LONG>(0x80000000u);

constexpr UINT kStyleExclamation = 0x30;

// A text item with the jobs' quote rule (item_quotes.h).
CqemString UnquotedItem(CqemWrapIqemJob& job, DWORD id) {
  CqemString text;
  if (!CqemSucceeded(job.GetString(id, text))) return CqemString();
  CqemUnquoteItem(text);
  return text;
}

// The DigestInfo of a whole file by suite digest id: true with it in out.
bool FileDigestInfo(DWORD digestId, const CqemString& file, CqemString& out) {
  const CqemDigestInfo* header = CqemFindDigestInfo(digestId);
  CqemString digest;
  if (!header || !CqemSucceeded(CqemCryptoProvider::Instance().DigestFile(
                     digestId, file.GetText(), -1, -1, digest)))
    return false;
  out.Free();
  return out.SetBytes(header->header, header->headerLength) == 1 &&
         out.AppendBytes(digest.GetData(), digest.GetLength()) == 1;
}

bool StartsWithHeader(const CqemString& bytes, DWORD digestId) {
  const CqemDigestInfo* header = CqemFindDigestInfo(digestId);
  return header && bytes.GetLength() > header->headerLength &&
         std::memcmp(bytes.GetData(), header->header, header->headerLength) == 0;
}

HWND ParentOf(CqemWrapIqemJob& job) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(job.GetParentWindow()));
}

// A signed file that gains a signer, attached, to output (which may be the file itself). A
// large content is read from the file during the write, so the new file is written to the
// output's one temporary file and renamed over it at the end: the output is whole or as it was,
// and a file left by a writer killed on the way is taken over by the next one.
DWORD SaveSigned(CqemSigner& signer, const CqemString& output) {
  const CqemCmsContent& content = signer.m_signedData.m_content;
  if (content.m_bKind != CqemCmsContent::kFile || !content.m_data.IsEqual(output))
    return signer.Save(output, nullptr, kAttached);
  const HANDLE beside = CreateReplacementFileA(output.GetText());
  if (beside == INVALID_HANDLE_VALUE) return QEM_E_EXCEPTION;
  DWORD saved = signer.m_signedData.WriteDer(beside, FALSE);
  if (saved == 1) saved = CommitReplacementFile(beside) ? QEM_S_OK : QEM_E_EXCEPTION;
  CloseHandle(beside);  // removes the file when it was not placed
  return saved;
}

void EndLine(DWORD result) {
  char line[48];
  std::snprintf(line, sizeof line, "< SignFile, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
}

}  // namespace

DWORD CqemFileJob::SignFile(CqemWrapIqemJob& job) {
  Reset();
  CqemSigner signer(m_kernel);
  signer.m_pJob = &job;
  CqemKernelLog().WriteLine("SignFile >");

  if (!CqemSucceeded(ReadFileType(job)) || m_dwFileKind == 0) return QEM_E_INVALID_PARAMETER;

  // The document the caller showed must be this file. A SHA-1 vouching is checked here and
  // replaced by the SHA-256 form; a stronger one is left to the engine's own check.
  bool writeDigest = true;
  CqemString shownText;
  const bool shownGiven = CqemSucceeded(job.GetString(QEMJOB_NP_DATADIGEST, shownText));
  CqemString shown;
  if (shownGiven) static_cast<void>(shown.Base64Decode(shownText));
  // The SHA-256 form written for the caller and the signature's content digest ride on the
  // first read of the document (a key's own default digest is known only once it is chosen).
  if (CqemFileDigestMemo* memo = CqemFileDigestMemo::Current();
      memo && (!shownGiven || StartsWithHeader(shown, kQemIdSha1))) {
    memo->Expect(kQemIdSha256);
    memo->Expect(signer.ContentDigestFor(0));
  }
  if (shownGiven) {
    if (StartsWithHeader(shown, kQemIdSha1)) {
      CqemString own;
      if (!FileDigestInfo(kQemIdSha1, m_strInputFile, own) || !own.IsEqual(shown)) {
        CqemKernelLog().WriteLine("SignFile: the shown document is not the file being signed");
        static_cast<void>(AbortKernel());
        static_cast<void>(CqemShowSignFileClosing(job, m_dwDoJobFlags, kQemStatusDocumentChanged));
        return kQemStatusDocumentChanged;
      }
    } else {
      writeDigest = false;
    }
  }
  if (writeDigest) {
    CqemString own;
    if (FileDigestInfo(kQemIdSha256, m_strInputFile, own))
      static_cast<void>(job.SetString(QEMJOB_NP_DATADIGEST, own, 1));
  }

  LONG readFlags = 0;
  static_cast<void>(ReadFlags(job, readFlags));
  DWORD flags = static_cast<DWORD>(readFlags);
  DWORD option = 0;
  const bool optionSet =
      CqemSucceeded(CqemGetOptionsClient().GetDword(kQemOptionSignatureFormat, option));
  LONG given = 0;
  DWORD format;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, given)))
    format = optionSet ? option : 0;
  else if ((static_cast<DWORD>(given) & 0xFFFF0000u) == 0)
    format = static_cast<DWORD>(given) | (optionSet ? option & 0xFFFF0000u : 0);
  else
    format = static_cast<DWORD>(given);
  static_cast<void>(job.SetNumber(QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(format)));

  if (((format >> 8) & 0xFFu) == 1) return SignFileXML(job, format);

  const DWORD form = format & 0xFFFFu;
  if (form == 2)
    flags = (flags & 0x3FFFFFFFu) | kAttached;
  else if (flags == 0)
    flags = form == 1 ? kDetached : kAttached;

  m_strSignatureFile = UnquotedItem(job, QEMJOB_NP_SIGNATUREFILENAME);
  if (m_strSignatureFile.IsEmpty() && (flags & kDetached)) {
    m_strSignatureFile = m_strInputFile;
    m_strSignatureFile.Append(".p7s");
  }

  static_cast<void>(ReadOutputFile(job));
  if (m_strOutputFile.IsEmpty()) {
    if (m_dwFileKind == kQemFileKindSigned) {
      m_strOutputFile = m_strInputFile;
    } else if (!(flags & kDetached)) {
      const char* extension = form == 2 ? ".PK7" : ".p7m";
      m_strOutputFile = m_strInputFile;
      if (!m_strInputFile.EndsWithNoCase(extension)) m_strOutputFile.Append(extension);
      const DWORD asked = CqemAskForOutputFile(job, m_strOutputFile);
      if (!CqemSucceeded(asked)) return asked;
    }
  }

  CqemString container = UnquotedItem(job, QEMJOB_NP_TOKEN_CONTAINER);
  if (container.IsEmpty()) {
    const CqemSignerChooser& choose = CqemGetUiHooks().chooseSigner;
    if (!choose) return QEM_E_MEMORY;
    const DWORD chosen = choose(&job, container);
    // An empty list ends the choice as a cancel does (the chooser has said so).
    if (chosen == QEM_E_INVALID_PARAMETER || chosen == QEM_E_CANCELLED) return QEM_E_CANCELLED;
    if (!CqemSucceeded(chosen) || container.IsEmpty()) return QEM_E_EXCEPTION;
    if (CqemIsWarningOrError(job.SetString(QEMJOB_NP_TOKEN_CONTAINER, container, 0))) return QEM_E_EXCEPTION;
  }
  static_cast<void>(signer.SetContainer(container));

  const bool withSignatureFile =
      m_dwFileKind != kQemFileKindSigned && !m_strSignatureFile.IsEmpty();
  DWORD result = signer.Prepare(m_strInputFile, static_cast<LONG>(m_dwFileKind | m_dwFileFlags),
                                withSignatureFile ? &m_strSignatureFile : nullptr);
  if (CqemIsWarningOrError(result)) {
    CqemKernelMessageBox(kQemTextFileFailed, job.GetCaption(), kStyleExclamation);
    return result;
  }

  // The key is looked up once: the confirmation shows it and the signature is made with it.
  CqemSignChoice choice;
  choice.format = format;
  choice.found = signer.m_pCard->FindKey(container, choice.key);
  if (!m_kernel.m_bXmlSigning && !(m_dwDoJobFlags & kNoConfirmation)) {
    const auto confirm = CqemGetUiHooks().signConfirm;
    result = confirm ? confirm(ParentOf(job), m_strInputFile, &signer, &job, &choice)
                     : QEM_E_NOT_SUPPORTED;
    if (CqemIsWarningOrError(result)) {
      CqemKernelMessageBox(kQemTextFileFailed, job.GetCaption(), kStyleExclamation);
      return result;
    }
  }

  if (result != QEM_S_PIN_PAD)  // the confirmation has signed already
    result = CqemSucceeded(choice.found) ? signer.Sign(choice.key, choice.format) : choice.found;

  if (CqemSucceeded(result)) {
    if (m_dwFileKind == kQemFileKindSigned) {
      result = SaveSigned(signer, m_strOutputFile);
    } else if (flags & kAttached) {
      result = signer.Save(m_strOutputFile, nullptr, flags);
    } else if (flags & kDetached) {
      result = signer.Save(m_strInputFile, &m_strSignatureFile, flags);
      CqemString digestInfo;
      if (CqemSucceeded(result) && FileDigestInfo(kQemIdSha256, m_strSignatureFile, digestInfo))
        static_cast<void>(job.SetString(kSignatureDigestItem, digestInfo, 1));
    }
    if (CqemSucceeded(result)) result = QEM_S_OK;
  }

  if (CqemShowSignFileClosing(job, m_dwDoJobFlags, result)) return result;
  EndLine(result);
  return result;
}
