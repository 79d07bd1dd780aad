// Job 0x2000 in PDF format: the container conversion, the expected digest and the driver run.
#include "connector/jobs/pdf_sign_job.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "connector/connection/connector_ids.h"
#include "connector/jobs/connector_state.h"
#include "connector/connection/job_connection.h"
#include "connector/jobs/kernel_signing.h"
#include "connector/pdf/pdf_driver.h"
#include "connector/connection/variant_text.h"
#include "core/base/result_codes.h"
#include "core/hash/sha1.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/library.h"

// Signs a PDF in place, after converting it from a container where the file kind asks for that.
// CqemKeepSignFileItem gathers the items in the connector's state as they arrive, and
// CqemRunPdfSignFile uses them later: it ends the job server's job, compares the expected digest
// and then takes the driver through open, signer, load and sign, in that order. The driver calls
// back into the kernel through the data signer set before the open. A result travels both as the
// returned value and in stored, and the two differ for several failures.
extern char** environ;

using namespace qem::cnn;

namespace {

// Bits from 15 upwards are dropped before a comparison: 0xCC010010 & 0x7FFF is 0x0010, so
// kFormatContainerPdf counts as format 16 as well.
constexpr DWORD kFormatMask = 0x7FFF;
constexpr DWORD kFormatPdf = 16;
constexpr DWORD kFileKindContainer = 0x5101;
constexpr DWORD kFormatContainerPdf = 0xCC010010;
constexpr char kConverterName[] = "QBZ2PDF";

// A VT_I2 is widened through LONG with its sign, so -1 gives 0xFFFFFFFF just as it does from a
// VT_I4. The caller checks the type first, because everything else is read as lVal.
DWORD NumberOf(const VARIANT& value) {
  if (value.vt == VT_I2) return static_cast<DWORD>(static_cast<LONG>(value.iVal));
  return static_cast<DWORD>(value.lVal);
}

// Folds A to Z in text but not in end, so end has to be given in lower case: "A.ZIP" matches
// ".zip", while an end of ".ZIP" would match nothing.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string OwnFolder(const CqemConnectorState& state) {
  const std::string path = platform::ModulePath(state.m_ownModule);
  const std::size_t cut = path.find_last_of("/\\");
  // The separator stays on the folder, so a program name can be appended directly.
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Starts the converter with the file name as its one argument (no shell between) and waits for
// its end. False when it cannot be started; exitCode: its exit code, 0 after a signal.
bool RunConverter(const std::string& program, const std::string& file, int& exitCode) {
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawn may report a failed exec only as exit code 127 of the child, which the caller
  // would take for a finished conversion; the access check turns a missing or non-executable
  // program into false beforehand.
  if (::access(program.c_str(), X_OK) != 0 ||
      ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return true;
}

// The kernel's SignFile as the driver's data signer: a detached PKCS#7 beside the data file.
// The kernel's request names the document (shownName), not the work file it signs.
CqemPdfDataSigner KernelDataSigner(const std::string& shownName) {
  // shownName is captured by value because the driver calls this function after KernelDataSigner
  // has returned.
  return [shownName](const std::string& data, const std::string& signature, const std::string& container) {
    std::map<DWORD, platform::OwnedVariant> items;
    VARIANT name;
    VariantInit(&name);
    CqemSetVariantText(&name, CqemString(shownName.c_str()));
    // Adopt hands the text over to the map's variant, so name is not cleared here as well.
    items.emplace(kQemShownDataNameItem, platform::OwnedVariant::Adopt(name));
    return CqemSucceeded(CqemKernelSignFile(data, signature, CqemString(container.c_str()), true, items));
  };
}

void NoteDriverErrors(CqemConnectorState& state, bool status) {
  // A zero never overwrites what the state already holds, so an earlier code survives a step that
  // reports none.
  if (const std::uint32_t code = PdfDriverGetLastError(); code != 0) state.m_dwPdfLastError = code;
  if (!status) return;
  if (const int word = PdfDriverGetStatus(); word != 0) state.m_dwPdfStatus = static_cast<DWORD>(word);
}

// Closes the driver's document on every path out.
class DriverRun {
 public:
  DriverRun() = default;
  // Declared before PdfDriverOpen is tried, so the failing returns behind it close the driver too.
  ~DriverRun() { PdfDriverClose(); }
  DriverRun(const DriverRun&) = delete;
  DriverRun& operator=(const DriverRun&) = delete;
};

}  // namespace

bool CqemIsPdfSignatureFormat(DWORD format) noexcept { return (format & kFormatMask) == kFormatPdf; }

// An item counts only with the variant type its field needs; with another type it is passed over
// and the earlier value stays.
void CqemKeepSignFileItem(CqemConnectorState& state, DWORD dataId, const VARIANT& value) {
  const bool number = value.vt == VT_I2 || value.vt == VT_I4;
  if (dataId == QEMJOB_NP_INPUTFILENAME && value.vt == VT_BSTR) {
    state.m_signInput = CqemVariantText(value);
  } else if (dataId == kQemShownDataNameItem && value.vt == VT_BSTR) {
    state.m_signShownName = CqemVariantText(value);
  } else if (dataId == QEMJOB_NP_FILETYPE && number) {
    state.m_dwFileKind = NumberOf(value);
  } else if (dataId == QEMJOB_NP_SIGNATUREFORMAT && number) {
    state.m_dwSignFormat = NumberOf(value);
  } else if (dataId == QEMJOB_NP_DATADIGEST && value.vt == VT_BSTR) {
    state.m_expectedDigest = CqemVariantText(value);
  }
}

CqemString CqemFileDigestText(const std::string& path) {
  CqemString text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  CqemSha1 sha;
  sha.Init();
  std::vector<unsigned char> block(1 << 16);
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) sha.Update(block.data(), static_cast<LONG>(got));
  // fread returns 0 at the end and on an error alike. Without this check a read that broke off
  // would yield the digest of the first part of the file; an empty file, by contrast, has a
  // digest.
  const bool whole = std::ferror(file) == 0;
  std::fclose(file);
  if (!whole) return text;
  sha.Final();
  BYTE info[CqemSha1::kDigestInfoSize];
  CqemString bytes;
  if (!CqemSucceeded(sha.GetDigestInfo(info)) || bytes.SetBytes(info, sizeof info) != 1 ||
      text.Base64Encode(bytes) != 1)
    text.SetText(nullptr);
  return text;
}

// A wrong container name, an empty conversion result and a driver failure come back both as the
// returned value and in stored. A refusal by the job server, a missing input, a digest mismatch
// and a failed signer choice are put in stored alone, with QEM_S_OK returned, so a caller has to
// look at both.
DWORD CqemRunPdfSignFile(CqemConnectorState& state, DWORD& stored) {
  std::string input = state.m_signInput.IsEmpty() ? std::string() : state.m_signInput.GetText();
  if ((state.m_dwFileKind & kFormatMask) == kFileKindContainer) {
    // Replaces the format the caller gave; PdfDriverSign gets this one later.
    state.m_dwSignFormat = kFormatContainerPdf;
    if (!EndsWithNoCase(input, ".zip") && !EndsWithNoCase(input, ".qbz")) return stored = QEM_E_INVALID_PARAMETER;
    int exitCode = 0;
    if (RunConverter(OwnFolder(state) + kConverterName, input, exitCode)) {
      // An exit code of 1 or more means that the PDF was made and the run goes on with its name.
      // With 0 the run ends here, before the job server's job is touched.
      if (exitCode < 1) return stored = static_cast<DWORD>(exitCode);
      ReplaceAll(input, ".zip", ".pdf");
      ReplaceAll(input, ".qbz", ".pdf");
    }
  }
  // The job server's job ends here; the document is signed only when it ended cleanly.
  LONG cleared = 0;
  (void)JobServerClearData(platform::NumberVariant(0), 0, &cleared);
  stored = static_cast<DWORD>(cleared);
  if (!CqemSucceeded(stored)) return QEM_S_OK;
  LONG closed = 0;
  (void)JobServerCloseJob(0, &closed);
  stored = static_cast<DWORD>(closed);
  if (!CqemSucceeded(stored)) return QEM_S_OK;
  if (input.empty()) {
    stored = QEM_E_INVALID_PARAMETER;
    return QEM_S_OK;
  }
  // Made after the conversion, so for a converted container the digest is that of the PDF. The
  // base64 texts are compared exactly, and a file that cannot be read counts as a mismatch.
  if (!state.m_expectedDigest.IsEmpty()) {
    const CqemString computed = CqemFileDigestText(input);
    if (computed.IsEmpty() || std::string_view(computed.GetText()) != state.m_expectedDigest.GetText()) {
      stored = QEM_E_FAILURE;
      return QEM_S_OK;
    }
  }
  DriverRun run;
  PdfDriverSetDataSigner(KernelDataSigner(state.m_signShownName.IsEmpty() ? input : state.m_signShownName.GetText()));
  if (!PdfDriverOpen(input.c_str())) {
    // Why it failed stays readable through 0x80001640.
    NoteDriverErrors(state, false);
    return stored = QEM_E_EXCEPTION;
  }
  // The signer is chosen once the file passed the quick check: a file that is no PDF asks for
  // no certificate.
  CqemString signerName, container;
  const DWORD chosen = CqemChooseKernelSigner(signerName, container);
  if (!CqemSucceeded(chosen)) {
    stored = chosen;
    return QEM_S_OK;
  }
  PdfDriverSetSigner(container.IsEmpty() ? "" : container.GetText(), signerName.IsEmpty() ? "" : signerName.GetText());
  if (!PdfDriverLoad()) {
    NoteDriverErrors(state, false);
    return stored = QEM_E_EXCEPTION;
  }
  // Taken before signing as well, so what the driver reports about the loaded document is kept
  // even when PdfDriverSign succeeds.
  NoteDriverErrors(state, true);
  if (PdfDriverSign(state.m_dwSignFormat)) {
    stored = QEM_S_OK;
    return QEM_S_OK;
  }
  NoteDriverErrors(state, true);
  return stored = QEM_E_EXCEPTION;
}
