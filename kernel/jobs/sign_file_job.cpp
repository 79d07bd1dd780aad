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

// The signature format word's fields: the form in the low 16 bits, whose second byte 1 names
// an XML signature, and the signing engine's options in the high 16.
struct SignatureFormat {
  static constexpr DWORD kFormMask = 0x0000FFFFu;
  static constexpr DWORD kOptionsMask = 0xFFFF0000u;
  static constexpr DWORD kDetachedP7s = 1;  // 0 and every other form: attached, ".p7m"
  static constexpr DWORD kAttachedPk7 = 2;
  static constexpr DWORD kXmlMarker = 1;    // the form's second byte

  DWORD word = 0;

  DWORD Form() const noexcept { return word & kFormMask; }
  DWORD Options() const noexcept { return word & kOptionsMask; }
  bool IsXml() const noexcept { return ((word >> 8) & 0xFFu) == kXmlMarker; }
};

// The caller's format completed: the job's word with the options of option 0x00010001 when it
// brings none of its own; the option alone without a word; 0 without either.
SignatureFormat CompletedFormat(CqemWrapIqemJob& job) {
  DWORD option = 0;
  const bool optionSet =
      CqemSucceeded(CqemGetOptionsClient().GetDword(kQemOptionSignatureFormat, option));
  LONG given = 0;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, given))) return {optionSet ? option : 0};
  const SignatureFormat asGiven{static_cast<DWORD>(given)};
  if (asGiven.Options() != 0) return asGiven;
  return {asGiven.word | (optionSet ? SignatureFormat{option}.Options() : 0)};
}

// The signature flags the form settles: a ".PK7" form is always attached; without flags of its
// own the detached form signs detached and every other one attached.
DWORD SignatureFlags(DWORD flags, const SignatureFormat& format) {
  if (format.Form() == SignatureFormat::kAttachedPk7) return (flags & 0x3FFFFFFFu) | kAttached;
  if (flags != 0) return flags;
  return format.Form() == SignatureFormat::kDetachedP7s ? kDetached : kAttached;
}

// The document the caller showed must be this file, into choice for the signer's own check. A
// SHA-1 vouching is checked here and replaced by the SHA-256 form, which is also the job's
// answer in QEMJOB_NP_DATADIGEST; a stronger one is left to the signer's check. True to go on;
// false for another file, after which the kernel stops.
bool SettleShownDocument(CqemWrapIqemJob& job, const CqemString& input, const CqemSigner& signer,
                         CqemSignChoice& choice) {
  CqemString shownText;
  const bool shownGiven = CqemSucceeded(job.GetString(QEMJOB_NP_DATADIGEST, shownText));
  CqemString shown;
  if (shownGiven) static_cast<void>(shown.Base64Decode(shownText));
  const bool sha1 = shownGiven && StartsWithHeader(shown, kQemIdSha1);
  // The SHA-256 form written for the caller and the signature's content digest ride on the
  // first read of the document (a key's own default digest is known only once it is chosen).
  if (CqemFileDigestMemo* memo = CqemFileDigestMemo::Current(); memo && (!shownGiven || sha1)) {
    memo->Expect(kQemIdSha256);
    memo->Expect(signer.ContentDigestFor(0));
  }
  if (shownGiven && !shownText.IsEmpty()) choice.shownDigest = shown;
  if (sha1) {
    CqemString own;
    if (!FileDigestInfo(kQemIdSha1, input, own) || !own.IsEqual(shown)) return false;
  }
  if (!shownGiven || sha1) {
    CqemString own;
    if (FileDigestInfo(kQemIdSha256, input, own)) {
      static_cast<void>(job.SetString(QEMJOB_NP_DATADIGEST, own, 1));
      choice.shownDigest = own;
    }
  }
  return true;
}

// The signature file and the output file the flags and the form ask for: 0x21000001, or the
// answer of the question for an output file that exists.
DWORD SettleFileNames(CqemFileJob& file, CqemWrapIqemJob& job, DWORD flags,
                      const SignatureFormat& format) {
  file.m_strSignatureFile = UnquotedItem(job, QEMJOB_NP_SIGNATUREFILENAME);
  if (file.m_strSignatureFile.IsEmpty() && (flags & kDetached)) {
    file.m_strSignatureFile = file.m_strInputFile;
    file.m_strSignatureFile.Append(".p7s");
  }
  static_cast<void>(file.ReadOutputFile(job));
  if (!file.m_strOutputFile.IsEmpty()) return QEM_S_OK;
  if (file.m_dwFileKind == kQemFileKindSigned) {
    file.m_strOutputFile = file.m_strInputFile;
  } else if (!(flags & kDetached)) {
    const char* extension = format.Form() == SignatureFormat::kAttachedPk7 ? ".PK7" : ".p7m";
    file.m_strOutputFile = file.m_strInputFile;
    if (!file.m_strInputFile.EndsWithNoCase(extension)) file.m_strOutputFile.Append(extension);
    return CqemAskForOutputFile(job, file.m_strOutputFile);
  }
  return QEM_S_OK;
}

// The caller's container, else the user's choice, which is the job's answer: 0x21000001;
// 0xE100FFF5 cancelled or nothing to choose from; 0xE100FFFA no chooser; 0xE100FFFF otherwise.
DWORD SettleContainer(CqemWrapIqemJob& job, CqemString& container) {
  container = UnquotedItem(job, QEMJOB_NP_TOKEN_CONTAINER);
  if (!container.IsEmpty()) return QEM_S_OK;
  const CqemSignerChooser& choose = CqemGetUiHooks().chooseSigner;
  if (!choose) return QEM_E_MEMORY;
  const DWORD chosen = choose(&job, container);
  // An empty list ends the choice as a cancel does (the chooser has said so).
  if (chosen == QEM_E_INVALID_PARAMETER || chosen == QEM_E_CANCELLED) return QEM_E_CANCELLED;
  if (!CqemSucceeded(chosen) || container.IsEmpty()) return QEM_E_EXCEPTION;
  if (CqemIsWarningOrError(job.SetString(QEMJOB_NP_TOKEN_CONTAINER, container, 0))) return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

// The written signature: attached into the output file (a signed file gains its signer in
// place), or detached beside the input, whose file digest is the job's answer.
DWORD WriteSignature(const CqemFileJob& file, CqemWrapIqemJob& job, CqemSigner& signer, DWORD flags) {
  DWORD result = QEM_S_OK;
  if (file.m_dwFileKind == kQemFileKindSigned) {
    result = SaveSigned(signer, file.m_strOutputFile);
  } else if (flags & kAttached) {
    result = signer.Save(file.m_strOutputFile, nullptr, flags);
  } else if (flags & kDetached) {
    result = signer.Save(file.m_strInputFile, &file.m_strSignatureFile, flags);
    CqemString digestInfo;
    if (CqemSucceeded(result) && FileDigestInfo(kQemIdSha256, file.m_strSignatureFile, digestInfo))
      static_cast<void>(job.SetString(kSignatureDigestItem, digestInfo, 1));
  }
  return CqemSucceeded(result) ? QEM_S_OK : result;
}

}  // namespace

DWORD CqemFileJob::SignFile(CqemWrapIqemJob& job) {
  Reset();
  CqemSigner signer(m_kernel);
  signer.m_pJob = &job;
  CqemKernelLog().WriteLine("SignFile >");

  if (!CqemSucceeded(ReadFileType(job)) || m_dwFileKind == 0) return QEM_E_INVALID_PARAMETER;

  // The road's values, settled once and handed to the confirmation and the signer.
  CqemSignChoice choice;
  // The signer checks the shown document against the file the caller named in the item.
  if (CqemString named; CqemSucceeded(job.GetString(QEMJOB_NP_INPUTFILENAME, named)))
    choice.inputFile = m_strInputFile;
  if (!SettleShownDocument(job, m_strInputFile, signer, choice)) {
    CqemKernelLog().WriteLine("SignFile: the shown document is not the file being signed");
    static_cast<void>(AbortKernel());
    static_cast<void>(CqemShowSignFileClosing(job, m_dwDoJobFlags, kQemStatusDocumentChanged));
    return kQemStatusDocumentChanged;
  }

  LONG readFlags = 0;
  static_cast<void>(ReadFlags(job, readFlags));
  const SignatureFormat format = CompletedFormat(job);
  static_cast<void>(job.SetNumber(QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(format.word)));
  choice.format = format.word;
  if (format.IsXml()) return SignFileXML(job, choice);
  const DWORD flags = SignatureFlags(static_cast<DWORD>(readFlags), format);

  if (const DWORD named = SettleFileNames(*this, job, flags, format); !CqemSucceeded(named))
    return named;
  if (const DWORD settled = SettleContainer(job, choice.container); !CqemSucceeded(settled))
    return settled;
  static_cast<void>(signer.SetContainer(choice.container));

  const bool withSignatureFile =
      m_dwFileKind != kQemFileKindSigned && !m_strSignatureFile.IsEmpty();
  DWORD result = signer.Prepare(m_strInputFile, static_cast<LONG>(m_dwFileKind | m_dwFileFlags),
                                withSignatureFile ? &m_strSignatureFile : nullptr);
  if (CqemIsWarningOrError(result)) {
    CqemKernelMessageBox(kQemTextFileFailed, job.GetCaption(), kStyleExclamation);
    return result;
  }
  // A signature of other content is refused before the user is asked to sign (the signer
  // refuses it again should the content change meanwhile); the file stays as it is.
  if (result = signer.CheckEarlierSigners(); !CqemSucceeded(result)) {
    if (result == kQemStatusOtherContent)
      CqemShowOtherContent(job.GetCaption());
    else
      CqemKernelMessageBox(kQemTextFileFailed, job.GetCaption(), kStyleExclamation);
    EndLine(result);
    return result;
  }

  // The key is looked up once: the confirmation shows it and the signature is made with it.
  choice.found = signer.m_pCard->FindKey(choice.container, choice.key);
  if (!m_kernel.m_bXmlSigning && !(m_dwDoJobFlags & kNoConfirmation)) {
    const auto confirm = CqemGetUiHooks().signConfirm;
    result = confirm ? confirm(ParentOf(job), m_strInputFile, &signer, &job, &choice)
                     : QEM_E_NOT_SUPPORTED;
    if (CqemIsWarningOrError(result)) {
      // A cancel is the user's choice, not a failure to warn about.
      if (result != QEM_E_CANCELLED)
        CqemKernelMessageBox(kQemTextFileFailed, job.GetCaption(), kStyleExclamation);
      return result;
    }
  }

  if (result != QEM_S_PIN_PAD)  // the confirmation has signed already
    result = CqemSucceeded(choice.found) ? signer.Sign(choice) : choice.found;
  if (CqemSucceeded(result)) result = WriteSignature(*this, job, signer, flags);

  if (CqemShowSignFileClosing(job, m_dwDoJobFlags, result)) return result;
  EndLine(result);
  return result;
}
