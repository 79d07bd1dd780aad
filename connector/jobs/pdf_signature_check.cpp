// One signature of a signed PDF judged for the connector's roads.
#include "connector/jobs/pdf_signature_check.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "connector/connection/connector_ids.h"
#include "connector/jobs/kernel_job.h"
#include "connector/pdf/pdf_splitter.h"
#include "core/base/byte_string.h"
#include "core/config/module_job_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/path.h"

using namespace qem::cnn;

namespace {

namespace fs = std::filesystem;

// Turns one signature of a PDF into a status word and, where the kernel's word needs explaining or
// replacing, a German sentence. CqemJudgePdfSignature first refuses ranges or values that cannot
// be used, then has KernelWord write the signed bytes and the value to work files and run a kernel
// job over them, and last lets forbidden later changes override that word. The other functions put
// split results, verification words and change causes into the form their callers answer with.
constexpr char kTimeStampSubFilter[] = "/ETSI.RFC3161";
// The kernel's time-stamp check runs without its result dialog.
constexpr LONG kNoDialogs = static_cast<LONG>(0x80000000u);

constexpr char kRangesText[] = "Die unterschriebenen Bereiche passen nicht zum Dokument.";
constexpr char kValueBrokenText[] =
    "Der Unterschriftswert ist beschädigt: er enthält Zeichen, die keine Hexadezimalziffern sind.";
constexpr char kChangedText[] = "Das Dokument wurde nach dem Unterschreiben geändert.";
constexpr char kEarlierRevisionText[] =
    "Die Unterschrift deckt eine frühere Fassung des Dokuments ab; die späteren Änderungen sind zulässig.";

// The causes' sentences in the order of qem::pdf::CPDFChangeCause (kNone first); %1 is the
// cause's key or object number.
constexpr const char* kCauseTexts[] = {
    "",
    "Die unterschriebenen Bereiche reichen über das Dateiende hinaus.",
    "Die unterschriebenen Bytes enden nicht mit einer vollständigen Fassung des Dokuments.",
    "Die Zertifizierung lässt keine Änderungen zu.",
    "Die unterschriebene Fassung ist nicht lesbar.",
    "Die späteren Fassungen sind nicht lesbar.",
    "Im Trailer wurde %1 geändert.",
    "Objekt %1 wurde geändert.",
    "Objekt %1 wurde gelöscht.",
    "Objekt %1, auf das die unterschriebene Fassung verweist, wurde nachträglich angelegt.",
    "Der Seitenbaum wurde geändert (Objekt %1).",
    "Der Dokumentkatalog wurde ersetzt.",
    "Im Dokumentkatalog wurde %1 geändert.",
    "Das Formular wurde entfernt.",
    "Im Formular wurde %1 geändert.",
    "Die Formularfelder wurden entfernt.",
    "Ein Formularfeld wurde entfernt.",
    "Ein Formularfeld, das kein Unterschriftsfeld ist, wurde hinzugefügt.",
    "Ein Formularfeld wurde ersetzt.",
    "Ein unterschriebenes Feld wurde geändert.",
    "In einem Unterschriftsfeld wurde %1 geändert.",
    "In einem Formularfeld wurde %1 geändert.",
    "Eine Seite wurde ersetzt.",
    "In einer Seite wurde %1 geändert.",
    "Die Anmerkungen wurden entfernt.",
    "Eine Anmerkung wurde entfernt.",
    "Eine Anmerkung wurde hinzugefügt.",
    "Eine Anmerkung wurde ersetzt.",
    "In einer Anmerkung wurde %1 geändert.",
};
// Checks the number of sentences, not their order: a new cause needs its sentence at the index of
// its enum value, or later causes get the wrong text.
static_assert(std::size(kCauseTexts) == static_cast<std::size_t>(qem::pdf::kChangeCauseCount));

// A work file of the temporary folder (made empty, mode 0600, then written), removed when it
// goes out of scope.
class WorkFile {
 public:
  explicit WorkFile(const std::string& bytes) {
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    // With 0 as its number GetTempFileNameA creates the file itself, so the name is taken from
    // then on. When no name can be had, m_path stays empty and Written() false.
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "qem", 0, name) == 0) return;
    // Set before writing, so the destructor removes the file even when the write fails.
    m_path = name;
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_bWritten = static_cast<bool>(out);
  }
  ~WorkFile() {
    std::error_code ignored;
    // The overload with an error code is used because a destructor must not throw when the file is
    // already gone or locked.
    if (!m_path.empty()) fs::remove(m_path, ignored);
  }
  // A copy would delete the same file a second time, possibly while the first owner still needs
  // it.
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  bool Written() const noexcept { return m_bWritten; }
  const std::string& Path() const noexcept { return m_path; }

 private:
  std::string m_path;
  bool m_bWritten = false;
};

// The kernel's word on the value over the signed bytes: a signature through the file
// verification, a document time stamp (its imprint over the bytes, its signature and the time
// stamp authority's chain against the installation's anchors) through the time-stamp check.
DWORD KernelWord(const std::string& signedBytes, const std::string& value, bool timeStamp) {
  // Both files have to outlive the job that reads them. Locals are destroyed in reverse order, so
  // job goes first and the files after it.
  const WorkFile data(signedBytes), signature(value);
  if (!data.Written() || !signature.Written()) return QEM_E_EXCEPTION;
  CqemKernelJob job(timeStamp ? QEMJOB_JOB_SHOWVERIFYRESULT : kJobVerifyFile);
  if (!job.IsOpen() || !job.Put(QEMJOB_NP_INPUTFILENAME, CqemString(data.Path().c_str())) ||
      !job.Put(timeStamp ? QEMJOB_NP_TIMESTAMPFILENAME : QEMJOB_NP_SIGNATUREFILENAME,
               CqemString(signature.Path().c_str())))
    return 0;
  // Starts as 0, which CqemIsFailedVerification counts as no verdict, so a run that stores nothing
  // is not mistaken for a valid signature.
  LONG stored = 0;
  (void)job.Run(timeStamp ? kNoDialogs : 0, &stored, true);
  return static_cast<DWORD>(stored);
}

}  // namespace

// Both top bits set mark a failure: 0xE1002000 >> 30 is 3, while 0x21000001 >> 30 is 0 and passes.
bool CqemIsFailedVerification(DWORD word) noexcept { return word == 0 || (word >> 30) == 3; }

DWORD CqemSplitAnswer(int split) noexcept {
  switch (split) {
    case 0: return QEM_S_OK;
    case kCqemSplitNoByteRange: return QEM_E_VERIFY_NO_SIGNER;
    // Four different findings share one verdict here; a caller that needs the reason has to keep
    // the split's own number.
    case kCqemSplitBadRanges:
    case kCqemSplitChangedAfter:
    case kCqemSplitEarlierNotValid:
    case kCqemSplitValueBroken: return QEM_E_VERIFY_NOT_VALID;
    default: return QEM_E_NO_JOB_SERVER;  // names or files: nothing answered
  }
}

std::string CqemLaterChangeText(const qem::pdf::CPDFLaterChanges& changes) {
  const auto cause = static_cast<std::size_t>(changes.cause);
  // A negative cause becomes a huge number in the cast, so this one comparison covers both ends of
  // the table.
  if (cause >= std::size(kCauseTexts)) return {};
  std::string text = kCauseTexts[cause];
  // Replaces the first %1 alone. Cause 7 with the subject 12 gives "Objekt 12 wurde geändert."; a
  // sentence without the mark ignores the subject.
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, changes.subject);
  return text;
}

// An empty text means that the kernel's word stands by itself.
CqemPdfSignatureVerdict CqemJudgePdfSignature(const std::string& data, const qem::pdf::CPDFSignatureEntry& signature) {
  CqemPdfSignatureVerdict verdict;
  // Has to come before the substr calls below, which throw when an offset lies behind the end of
  // data.
  if (!signature.rangesValid) {
    verdict.status = QEM_E_VERIFY_NOT_VALID;
    verdict.text = kRangesText;
    return verdict;
  }
  if (signature.valueBroken) {
    verdict.status = QEM_E_VERIFY_NOT_VALID;
    verdict.text = kValueBrokenText;
    return verdict;
  }
  const auto& r = signature.ranges;
  // The ranges are two pairs of offset and length, and the gap between them holds the signature
  // value, which cannot sign itself. With 0, 840, 960, 240 the signed bytes are 0 to 839 joined to
  // 960 to 1199, 1080 bytes in all.
  verdict.status = KernelWord(data.substr(static_cast<std::size_t>(r[0]), static_cast<std::size_t>(r[1])) +
                                  data.substr(static_cast<std::size_t>(r[2]), static_cast<std::size_t>(r[3])),
                              signature.value, signature.subFilter == kTimeStampSubFilter);
  // A good word from the kernel covers just the signed ranges, so forbidden changes made
  // afterwards replace it. Permitted changes leave the word alone and merely add a sentence.
  if (signature.changes.verdict == qem::pdf::CPDFLaterChanges::kForbidden) {
    verdict.status = QEM_E_VERIFY_NOT_VALID;
    verdict.text = kChangedText;
    const std::string cause = CqemLaterChangeText(signature.changes);
    if (!cause.empty()) verdict.text.append(" (").append(cause).append(1, ')');
  } else if (signature.changes.verdict == qem::pdf::CPDFLaterChanges::kPermitted) {
    verdict.text = kEarlierRevisionText;
  }
  return verdict;
}
