// CQemTiffDoc: signing and verifying through the job server, and the signature report they fill.
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "core/der/time_value.h"
#include "core/ident/suite_ids.h"
#include "core/timestamp/time_stamp_token.h"
#include "pdf/signatures/revision_changes.h"
#include "pdf/services/server_job.h"
#include "platform/contract/verify_codes.h"
#include "report/report_ids.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/doc/painting_wait.h"
#include "viewer/doc/temp_files.h"

namespace {

using qem::pdf::CqemApartmentScope;
using qem::pdf::CqemServerJob;

// Both branches of SignWithJobServer ask for this format, so a prepared PDF and a plain file get
// the same kind of signature.
constexpr LONG kDetachedFormat = 1;
constexpr LONG kPreparedPdfFileType = 1;
constexpr UINT kTextPdfError = 1160;
// Field k is addressed by the id 200 + k and its report entry sits one higher: field 0 has id 200
// and entry 201. Ids below 200 mean the document as a whole, whose result goes to the kLinkVerify
// entry.
constexpr int kFirstFieldId = 200;
constexpr int kHexPairs = 2;
// The file type the container jobs are given.
constexpr LONG kContainerFileType = 114;
constexpr UINT kTextContainerKept = 1009;
constexpr UINT kTextDetachedChoice = 1250;

// Copies by length rather than up to a terminator, so a zero byte inside the value is kept; a
// string without data gives an empty one.
std::string TextOf(const CqemString& s) {
  return s.GetData() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()) : std::string();
}

// A PDF date as the report shows it (the reader's formatter, without a document); a time the
// kernel wrote already ("DD.MM.YYYY HH:mm:ss ...") stands as it is.
std::string ReportTime(std::string date) {
  if (date.size() >= 10 && date[2] == '.' && date[5] == '.') return date;
  // Ten characters hold at most a prefix and a day, so "D:20240319" gives an empty text.
  if (date.size() <= 10) return {};
  if (date.rfind("D:", 0) == 0) date.erase(0, 2);
  if (date.size() < 8) return {};
  // "D:20240319143005Z" loses its prefix and becomes "19.03.2024  14:30:05 GMT"; with fewer than
  // 14 characters left after the prefix, only the day is shown.
  std::string text = date.substr(6, 2) + "." + date.substr(4, 2) + "." + date.substr(0, 4);
  if (date.size() >= 14) text += "  " + date.substr(8, 2) + ":" + date.substr(10, 2) + ":" + date.substr(12, 2) + " GMT";
  return text;
}

}  // namespace

// What a verification job answered, read on the thread the job ran on.
struct CqemVerifyAnswers {
  // An unset value means the job did not answer that item; ReadVerificationResults then leaves
  // what BuildReport read from the document.
  struct Signature {
    std::optional<std::string> holder, signingTime, resultText;
  };
  std::optional<LONG> overall;
  std::optional<std::string> overallText;
  std::vector<Signature> signatures;

  // Copies every answer into strings of its own, because the job ends with the lambda that ran it
  // while the answers are used after the wait. It has to be called before the job goes out of
  // scope.
  static CqemVerifyAnswers Read(CqemServerJob& job) {
    CqemVerifyAnswers answers;
    LONG number = 0;
    if (job.GetNumber(kQemReportOverallStatus, number)) answers.overall = number;
    CqemString text;
    if (job.GetText(QEMJOB_NP_VERIFY_OVERALL_TEXT, text)) answers.overallText = TextOf(text);
    LONG count = 0;
    // A count that cannot be read counts as zero: the overall answers are still kept, with an
    // empty signature list.
    if (!job.GetNumber(kQemReportSignatureCount, count)) count = 0;
    for (LONG i = 0; i < count; ++i) {
      // The element is added before its items are read, so position i stays signature i even when
      // the job answers none of them.
      Signature& signature = answers.signatures.emplace_back();
      CqemString value;
      // Items of one kind are numbered from a base by signature: the third signature (i = 2) has
      // its holder at kQemSigHolder + 2.
      if (job.GetText(kQemSigHolder + static_cast<DWORD>(i), value)) signature.holder = TextOf(value);
      if (job.GetText(kQemSigSigningTime + static_cast<DWORD>(i), value)) signature.signingTime = TextOf(value);
      if (job.GetText(kQemSigVerificationText + static_cast<DWORD>(i), value)) signature.resultText = TextOf(value);
    }
    return answers;
  }
};

// The companion's name is the whole file name plus ".p7s", so "scan.tif" goes with "scan.tif.p7s".
// A document from memory has no file to stand beside. The error_code overload makes a failed
// look-up answer false instead of throwing.
bool CQemTiffDoc::HasSignatureFile() const {
  if (m_strPathName.empty() || m_bFromMemory) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(m_strPathName + ".p7s", error);
}

bool CQemTiffDoc::HasSignatures() {
  if (HasSignatureFile()) return true;
  return IsPdfDocument() && m_pdf.HasSignatures();
}

// Signs either the file itself (prepared empty) or a PDF already prepared for its signature, and
// answers the job's result. Without a job server, or when memory runs out, the answer is 0.
DWORD CQemTiffDoc::SignWithJobServer(const std::string& prepared, const std::string& token) {
  DWORD result = 0;
  // Set inside the lambda and acted on after the wait, so the warning comes from the calling code
  // and not from the job's side.
  bool serverMissing = false;
  // The items as they stand now: the job runs beside the frame, which goes on painting.
  const LONG parent = MainWindow();
  const std::string path = m_strPathName, digest = m_strDocumentHash;
  try {
    CqemRunWhilePainting([&] {
      // Declared before the job, so it is destroyed after it: the job must be released while its
      // apartment still exists.
      CqemApartmentScope apartment;
      CqemServerJob job;
      if (!job.Create()) {
        serverMissing = true;
        return;
      }
      // The results of Open and the Put calls are dropped on purpose; only what Run answers
      // decides the outcome.
      static_cast<void>(job.Open(QEMJOB_JOB_SIGNFILE));
      static_cast<void>(job.PutNumber(QEMJOB_NP_WNDPARENT, parent));
      if (!prepared.empty()) {
        static_cast<void>(job.PutText(QEMJOB_NP_INPUTFILENAME, prepared));
        static_cast<void>(job.PutNumber(QEMJOB_NP_FILETYPE, kPreparedPdfFileType));
        // The request names the user's document, not the module's working copy of it.
        static_cast<void>(job.PutText(kQemShownDataNameItem, path));
      } else {
        // The plain file goes with the digest computed for the open document; the prepared PDF
        // above is sent without one, since that digest is not taken from the prepared file.
        static_cast<void>(job.PutText(QEMJOB_NP_INPUTFILENAME, path));
        static_cast<void>(job.PutText(QEMJOB_NP_DATADIGEST, digest));
      }
      static_cast<void>(job.PutNumber(QEMJOB_NP_SIGNATUREFORMAT, kDetachedFormat));
      if (!token.empty()) static_cast<void>(job.PutText(QEMJOB_NP_TOKEN_CONTAINER, token));
      result = job.Run(kQemDoJobClosingMessage);
    });
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
    result = 0;
  }
  if (serverMissing) {
    if (m_host.showWarning) m_host.showWarning(Text(kTextNoJobServer));
    return result;
  }
  // CloseP7M rebuilds the container only when this flag is set. It marks a new signature for the
  // document's own file, so signing a prepared PDF leaves it alone.
  if (CqemSucceeded(result) && prepared.empty()) m_bSignedSinceOpening = true;
  return result;
}

// baseId is kLinkVerify for the detached signature or 200 + k for PDF field k; signature i goes to
// entry baseId + 1 + i. For field 2 the base is 202 and its first signature fills entry 203.
void CQemTiffDoc::ReadVerificationResults(const CqemVerifyAnswers& answers, int baseId) {
  // Results go into the built report: building it later would start it empty.
  if (!m_report.m_bBuilt) BuildReport();
  const LONG overall = answers.overall.value_or(0);
  // The overall status goes to the kLinkVerify entry even when a single PDF field was checked, so
  // the last check decides what it shows.
  if (answers.overall) m_report.GetEntry(CqemSigReport::kLinkVerify, true)->status = static_cast<DWORD>(overall);
  if (answers.overallText) m_report.GetEntry(CqemSigReport::kLinkVerify, true)->resultText = *answers.overallText;
  for (std::size_t i = 0; i < answers.signatures.size(); ++i) {
    const CqemVerifyAnswers::Signature& signature = answers.signatures[i];
    CqemSigReportEntry* entry = m_report.GetEntry(baseId + 1 + static_cast<int>(i), true);
    if (signature.holder) entry->signerName = *signature.holder;
    if (signature.signingTime) entry->signingTime = ReportTime(*signature.signingTime);
    entry->status = static_cast<DWORD>(overall);
    if (signature.resultText) entry->resultText = *signature.resultText;
    // A detached check marks the common entry as verified, a field check only its own entry, which
    // leaves the other fields unmarked. An answer without signatures sets no mark here.
    if (baseId < kFirstFieldId)
      m_report.GetEntry(CqemSigReport::kLinkVerify, true)->verified = true;
    else
      entry->verified = true;
  }
  static_cast<void>(UpdateReportText());
}

// Checks the open file with its detached signature and enters the answers in the report;
// VerifyPdfField does the same for a signature inside a PDF.
void CQemTiffDoc::VerifyWithJobServer() {
  if (m_host.verifyDisabled) return;
  // The items as they stand now: the job runs beside the frame, which goes on painting.
  const LONG parent = MainWindow();
  const std::string path = m_strPathName, digest = m_strDocumentHash, container = m_strContainerPath;
  bool serverMissing = false;
  // Starts as the failed-call code, so a run that never took place is not taken for one with
  // results.
  DWORD run = QEM_E_EXCEPTION;
  CqemVerifyAnswers answers;
  try {
    CqemRunWhilePainting([&] {
      CqemApartmentScope apartment;
      CqemServerJob job;
      if (!job.Create()) {
        serverMissing = true;
        return;
      }
      static_cast<void>(job.Open(QEMJOB_JOB_VERIFYFILE));
      static_cast<void>(job.PutNumber(QEMJOB_NP_WNDPARENT, parent));
      static_cast<void>(job.PutText(QEMJOB_NP_INPUTFILENAME, path));
      static_cast<void>(job.PutText(QEMJOB_NP_DATADIGEST, digest));
      static_cast<void>(job.PutText(kQemReportFileNameItem, container));
      run = job.Run(kQemDoJobClosingMessage);
      // Read here because the job is gone once the lambda returns.
      if (run != QEM_E_EXCEPTION) answers = CqemVerifyAnswers::Read(job);
    });
    if (serverMissing) {
      if (m_host.showWarning) m_host.showWarning(Text(kTextNoJobServer));
      return;
    }
    // The results are read whatever the verification said, unless the call itself failed.
    if (run != QEM_E_EXCEPTION) ReadVerificationResults(answers, CqemSigReport::kLinkVerify);
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
  }
}

// k counts from 0 in the order of GetSignatureFields, the order in which BuildReport adds its
// entries. An index outside the list does nothing.
void CQemTiffDoc::VerifyPdfField(int k) {
  if (m_host.verifyDisabled || !IsPdfDocument()) return;
  std::vector<CPDFvDictionary*> fields;
  m_pdf.GetSignatureFields(fields);
  if (k < 0 || k >= static_cast<int>(fields.size())) return;
  const int reportId = kFirstFieldId + k;
  CPDFViewDoc::SignatureCheck check;
  // Fills check with the paths of the signed bytes and of the signature taken from the field,
  // which the job below gets as two files. Any answer but 0 means there is nothing to hand over.
  const int error = m_pdf.PrepareSignatureCheck(fields[static_cast<std::size_t>(k)], check);
  if (error != 0) {
    const std::string text = Text(CPDFViewDoc::SignatureErrorText(error));
    if (m_host.showWarning) m_host.showWarning(text);
    // For a time stamp the warning is all; its report entry stays as it was.
    if (!check.timeStamp) {
      // Has to come before the status: it builds the report if needed, and building resets the
      // entries, so a status written earlier would be lost.
      SetReportResult(text, reportId);
      // Ranges that do not describe the file sign nothing: the field is not valid.
      m_report.GetEntry(reportId + 1, true)->status = QEM_E_VERIFY_NOT_VALID;
      // SetReportResult showed the report before the status was changed, so it is shown again.
      static_cast<void>(UpdateReportText());
    }
    return;
  }
  try {
    const LONG parent = MainWindow();
    const std::string working = m_pdf.GetWorkingPath();
    bool serverMissing = false;
    DWORD run = QEM_E_EXCEPTION;
    CqemVerifyAnswers answers;
    // The job runs beside the frame, which goes on painting while the kernel's dialogs are up.
    CqemRunWhilePainting([&] {
      CqemApartmentScope apartment;
      CqemServerJob job;
      if (!job.Create()) {
        serverMissing = true;
        return;
      }
      // A time stamp runs a different job and passes its token under a different item; its answers
      // are not read back into the report.
      static_cast<void>(job.Open(check.timeStamp ? QEMJOB_JOB_SHOWVERIFYRESULT : QEMJOB_JOB_VERIFYFILE));
      static_cast<void>(job.PutNumber(QEMJOB_NP_WNDPARENT, parent));
      static_cast<void>(job.PutText(QEMJOB_NP_INPUTFILENAME, check.cutPath));
      static_cast<void>(job.PutText(check.timeStamp ? QEMJOB_NP_TIMESTAMPFILENAME : QEMJOB_NP_SIGNATUREFILENAME, check.p7sPath));
      static_cast<void>(job.PutText(kQemReportFileNameItem, working));
      static_cast<void>(job.PutText(kQemReportDataFileItem, check.cutPath));
      static_cast<void>(job.PutText(kQemReportSecondDescriptionItem, check.signerName));
      static_cast<void>(job.PutText(kQemReportSignatureFileItem, check.p7sPath));
      if (!check.fieldName.empty()) static_cast<void>(job.PutText(kQemReportSecondDescriptionItem, check.fieldName));
      std::string description = "\r\nUnterschrift: " + check.signerName;
      if (!check.reason.empty()) description += "\r\nGrund: " + check.reason;
      static_cast<void>(job.PutText(kQemReportSignatureDescriptionItem, description));
      run = job.Run(kQemDoJobClosingMessage);
      if (!check.timeStamp && run != QEM_E_EXCEPTION) answers = CqemVerifyAnswers::Read(job);
    });
    if (serverMissing) {
      if (m_host.showWarning) m_host.showWarning(Text(kTextNoJobServer));
      return;
    }
    if (!check.timeStamp && run != QEM_E_EXCEPTION) ReadVerificationResults(answers, reportId);
    // What the signature does not cover is said with its result: changes it permits as a
    // note, others make it not valid whatever the signature value says.
    if (!check.coversWholeFile) {
      CqemSigReportEntry* entry = m_report.GetEntry(reportId + 1, true);
      if (check.laterChanges == qem::pdf::CPDFLaterChanges::kForbidden) {
        entry->status = QEM_E_VERIFY_NOT_VALID;
        entry->verified = true;
        // Replaces the job's text, whereas the note for permitted changes further down is added to
        // it and leaves the status alone.
        entry->resultText = Text(CPDFViewDoc::kTextForbiddenChange);
        if (check.changeCause != qem::pdf::CPDFChangeCause::kNone) {
          // The cause in the user's language; the English sentence only without a text table.
          std::string cause = Text(CPDFViewDoc::kTextChangeCauseBase + static_cast<UINT>(check.changeCause));
          if (cause.empty()) cause = check.changeReason;
          // Only the first "%1" is filled: "%1 was changed" with the subject "Page 2" reads "Page
          // 2 was changed".
          if (const std::size_t at = cause.find("%1"); at != std::string::npos) cause.replace(at, 2, check.changeSubject);
          entry->resultText += "\r\n(" + cause + ")";
        }
        // The common entry is lowered too, since the job judged only the signed bytes and may have
        // reported success there.
        m_report.GetEntry(CqemSigReport::kLinkVerify, true)->status = QEM_E_VERIFY_NOT_VALID;
      } else {
        entry->resultText += "\r\n" + Text(CPDFViewDoc::kTextEarlierRevision);
      }
      static_cast<void>(UpdateReportText());
    }
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
  }
}

// index counts the PDF fields from 1; 0 or less asks the user when there is a choice. A single
// candidate is checked at once, whatever index says.
void CQemTiffDoc::VerifySelectedSignature(int index) {
  if (m_host.verifyDisabled) return;
  std::vector<CPDFvDictionary*> fields;
  if (IsPdfDocument()) m_pdf.GetSignatureFields(fields);
  const bool detached = HasSignatureFile();
  if (fields.empty()) {
    if (detached) VerifyWithJobServer();
    return;
  }
  // From here on selection 0 is the detached signature if there is one, and the fields follow;
  // without one, selection 0 is the first field.
  const int candidates = static_cast<int>(fields.size()) + (detached ? 1 : 0);
  int selection = 0;
  if (candidates >= 2) {
    if (index >= 1) {
      // Index 1 becomes selection 1 beside a detached signature and 0 without one; both lead to
      // field 0 in the last line.
      selection = index - 1 + (detached ? 1 : 0);
    } else {
      // The fields from the last to the first, the detached signature last: the list shows
      // them the other way round.
      std::vector<std::string> texts;
      // With fields A and B and a detached signature the texts are B, A, detached. Shown in
      // reverse, detached is 0, A is 1 and B is 2, which matches the numbering of selection.
      for (auto it = fields.rbegin(); it != fields.rend(); ++it) texts.push_back(m_pdf.GetSignatureLabel(*it));
      if (detached) texts.push_back(Text(kTextDetachedChoice));
      // Without a chooser the first candidate is taken; a negative answer ends the call with
      // nothing verified.
      selection = m_host.chooseSignature ? m_host.chooseSignature(texts) : 0;
      if (selection < 0) return;
    }
  }
  if (detached && selection == 0) {
    VerifyWithJobServer();
    return;
  }
  VerifyPdfField(detached ? selection - 1 : selection);
}

// Enters a result text for a field (id from 200, entry one higher) or for the whole document (any
// lower id). An empty text changes no entry but still refreshes the report.
void CQemTiffDoc::SetReportResult(const std::string& text, int id) {
  if (!m_report.m_bBuilt) BuildReport();
  if (!text.empty()) {
    CqemSigReportEntry* entry = m_report.GetEntry(id >= kFirstFieldId ? id + 1 : CqemSigReport::kLinkVerify, true);
    entry->verified = true;
    entry->resultText = text;
  }
  static_cast<void>(UpdateReportText());
}

// Lists the signatures as unverified from what the document itself says. The reset discards
// earlier verification results, so callers build only while m_bBuilt is false.
void CQemTiffDoc::BuildReport() {
  m_report.ResetReport();
  if (HasSignatureFile()) m_report.m_bDetached = true;
  if (IsPdfDocument()) {
    std::vector<CPDFvDictionary*> fields;
    if (m_pdf.GetSignatureFields(fields) > 0) {
      m_report.m_bPdf = true;
      int id = CqemSigReport::kLinkField;
      for (CPDFvDictionary* field : fields) {
        CqemSigReportEntry* entry = m_report.GetEntry(id++, true);
        entry->subFilter = m_pdf.GetSubFilter(field);
        if (entry->subFilter == CqemSigReport::kTimeStampSubFilter) {
          // Set before the token is read: ReadTimeStampEntry replaces the name and adds the time
          // only as far as it can decode them, so an unreadable token still has a label.
          entry->signerName = m_pdf.GetSignerName(field);
          if (entry->signerName.empty())
            entry->signerName = TextOr(kTextTimeStampLabel, "Zeitstempel");
          ReadTimeStampEntry(m_pdf.GetSignatureContents(field), *entry);
        } else {
          entry->signerName = m_pdf.GetSignerName(field);
          entry->signingTime = m_pdf.GetSigningTime(field);
          entry->reason = m_pdf.GetReason(field);
          if (m_pdf.IsVisibleSignatureField(field)) {
            entry->visible = true;
            entry->page = m_pdf.GetFieldPage(field);
          }
        }
        entry->verified = false;
      }
    }
  }
  m_report.m_nPageCount = GetPageCount();
  // Set last, once the entries and the page count are in place; UpdateReportText would otherwise
  // build the report again and drop what was entered.
  m_report.m_bBuilt = true;
}

// The time and the authority's name are read independently, so one may be filled without the
// other. Contents that are not hex or do not decode leave the entry untouched.
void CQemTiffDoc::ReadTimeStampEntry(const std::string& hexContents, CqemSigReportEntry& entry) {
  CqemTimeStampToken token;
  if (!CqemSucceeded(static_cast<DWORD>(token.m_image.FromHex(kHexPairs, hexContents.c_str())))) return;
  const BYTE* bytes = token.m_image.GetData();
  // The zeros that fill the rest of /Contents go: a SEQUENCE with a two-byte length ends here.
  if (token.m_image.GetLength() > 4) {
    // The length bytes count what follows the four-byte header: 30 82 0A 1C gives 4 + 2588 = 2592
    // bytes, and whatever lies beyond is dropped.
    const DWORD length = 4 + (static_cast<DWORD>(bytes[2]) << 8 | bytes[3]);
    if (length < token.m_image.GetLength()) {
      CqemString cut;
      // If the copy fails, the image keeps its full length and decoding is tried on that.
      if (CqemSucceeded(cut.SetBytes(bytes, length))) token.m_image.MoveFrom(cut);
    }
  }
  if (!CqemSucceeded(token.Decode())) return;
  CqemTime time;
  CqemString text;
  if (CqemSucceeded(token.GetTime(time)) && CqemSucceeded(time.Format(text, ""))) entry.signingTime = TextOf(text);
  CqemCertificate* authority = nullptr;
  CqemString name;
  // The authority's common name (the first): GetNthValue answers the count read.
  if (CqemSucceeded(token.FindSignerCertificate(nullptr, &authority)) && authority &&
      authority->m_subject.GetNthValue(kQemIdCommonName, name, 0) == 1 && name.GetLength() > 0)
    entry.signerName = TextOf(name);
}

// Every change to the report ends here: the text is made anew from the entries, handed to the
// frame if it listens, and returned.
std::string CQemTiffDoc::UpdateReportText() {
  if (!m_report.m_bBuilt) BuildReport();
  std::string text = m_report.GetReportText(m_host.loadText, !m_host.verifyDisabled);
  if (m_host.showReport) m_host.showReport(text);
  return text;
}

// Unpacks a container into a temporary file and its signature beside it, and answers the content's
// path. The path is empty only when there is no temporary name, no job server or no memory; a
// failed job still answers a path.
std::string CQemTiffDoc::ExtractContainer(const std::string& container) {
  const std::string content = MakeTempFileName(TempFiles(), "tmb", false);
  if (content.empty()) return {};
  try {
    CqemApartmentScope apartment;
    CqemServerJob job;
    if (!job.Create()) {
      if (m_host.showWarning) m_host.showWarning(Text(kTextNoJobServer));
      return {};
    }
    static_cast<void>(job.Open(QEMJOB_JOB_DETACH));
    static_cast<void>(job.PutNumber(QEMJOB_NP_WNDPARENT, MainWindow()));
    static_cast<void>(job.PutText(QEMJOB_NP_INPUTFILENAME, container));
    static_cast<void>(job.PutText(QEMJOB_NP_OUTPUTFILENAME, content));
    // Named after the content, so that HasSignatureFile finds it once the content is the open
    // document.
    static_cast<void>(job.PutText(QEMJOB_NP_SIGNATUREFILENAME, content + ".p7s"));
    static_cast<void>(job.PutNumber(QEMJOB_NP_FILETYPE, kContainerFileType));
    // Runs directly on the calling thread, with no dialogs, and not beside the painting frame as
    // signing and verifying do.
    static_cast<void>(job.Run(kQemDoJobNoDialogs));
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
    return {};
  }
  // The nested open decides whether the content is there.
  AddTempFile(TempFiles(), content + ".p7s");
  return content;
}

// The reverse of ExtractContainer: joins content and signature into the file output. It answers
// the job's result, or 0 without a job server or memory.
DWORD CQemTiffDoc::RebuildContainer(const std::string& output, const std::string& content,
                                    const std::string& signature) {
  try {
    CqemApartmentScope apartment;
    CqemServerJob job;
    if (!job.Create()) {
      if (m_host.showWarning) m_host.showWarning(Text(kTextNoJobServer));
      return 0;
    }
    static_cast<void>(job.Open(QEMJOB_JOB_ATTACH));
    static_cast<void>(job.PutNumber(QEMJOB_NP_WNDPARENT, MainWindow()));
    static_cast<void>(job.PutText(QEMJOB_NP_INPUTFILENAME, content));
    static_cast<void>(job.PutText(QEMJOB_NP_OUTPUTFILENAME, output));
    static_cast<void>(job.PutText(QEMJOB_NP_SIGNATUREFILENAME, signature));
    static_cast<void>(job.PutNumber(QEMJOB_NP_FILETYPE, kContainerFileType));
    return job.Run(kQemDoJobNoDialogs);
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
    return 0;
  }
}

// Ends the container state and, if the content was signed since opening, packs it with its new
// signature into the container again. It needs the temporary content and its ".p7s" still on disk.
void CQemTiffDoc::CloseP7M() {
  m_bContainerContent = false;
  const std::string container = m_strContainerPath;
  const std::string content = m_strPathName;
  // Worked out before the flag and the path are cleared; clearing them first means that every
  // return below leaves no container behind, and a second call does nothing.
  const bool rebuild = m_bSignedSinceOpening && !container.empty();
  m_bSignedSinceOpening = false;
  m_strContainerPath.clear();
  m_bContainerUnpacked = false;
  if (!rebuild) return;
  std::error_code error;
  namespace fs = std::filesystem;
  if (!fs::exists(container, error) || !fs::exists(content, error) || !fs::exists(content + ".p7s", error)) return;
  const std::string backup = container + ".bak";
  // An older backup has to go first, or the exists test after the rename could find it instead of
  // the container just moved.
  fs::remove(backup, error);
  fs::rename(container, backup, error);
  // If the container cannot be moved aside it is not rebuilt: the old one stays in place and the
  // user is told.
  if (error || !fs::exists(backup, error)) {
    if (m_host.showWarning) m_host.showWarning(Text(kTextContainerKept));
    return;
  }
  // The answer is dropped, because whether a file now stands under the container's name decides
  // between restoring the backup and deleting it.
  static_cast<void>(RebuildContainer(container, content, content + ".p7s"));
  // A rebuild that left no container gives the old one its name back.
  if (!fs::exists(container, error)) {
    fs::rename(backup, container, error);
  } else {
    fs::remove(backup, error);
  }
}
