// The connector's process-wide state: one current job, its mode, and the values that local
// and mixed jobs keep between KAVR_SetData and KAVR_GetData. No lock: callers serialise.
#pragma once

#include <memory>
#include <string>

#include "connector/jobs/card_jobs.h"
#include "core/base/byte_string.h"
#include "core/config/language_dlls.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemCertificate;

struct CqemConnectorState {
  CqemConnectorState();
  ~CqemConnectorState();
  CqemConnectorState(const CqemConnectorState&) = delete;
  CqemConnectorState& operator=(const CqemConnectorState&) = delete;

  DWORD m_dwStatus = 0;        // 0 until the one-time initialisation ran, then 0x21000001
  HMODULE m_ownModule = nullptr;
  LONG m_lJobId = 0;           // negative ids are PDF jobs
  DWORD m_dwFlags = 0;         // bit 30: local mode
  bool m_bFrontModulesLoaded = false;
  CqemString m_installDir;     // InstallDir with a trailing '/'
  CqemString m_kernelVersion;  // "a.b.c.d" of the kernel library, empty until read

  // Digest choice: item 0x80000300; item 0x80004010.
  LONG m_lHashId = 0;  // 0: none chosen
  bool m_bDigestInfo = true;
  CqemString m_digestInput;   // item 0x800010C0 (decoded) or the content of 0x80001030's file
  CqemString m_digestResult;  // item 0x800010A0
  CqemString m_certificate;     // item 0x80000010, decoded
  CqemString m_signatureValue;  // item 0x800000A0, decoded
  CqemString m_pkcs7;           // item 0x800000B0
  CqemString m_verifyModule;    // item 0x80008282 of job 0x2100: a module file name

  // What jobs 0x2000, 0x2100 and 0x2202 keep besides handing their items to the job server: only
  // what a later step reads.
  CqemString m_dataToSign;       // 0x800010C0 pieces with negative flags (0x2000), decoded
  bool m_bDataToSign = false;    // a piece came, even an empty one
  DWORD m_dwSplitFlags = 0;      // 0x80001060 (0x2100, 0x2202); KAVR_SetJob keeps it
  CqemString m_detachInput;      // 0x80001030 of 0x2202: the PDF a split cuts
  CqemString m_detachFolder;     // 0x80001040 of 0x2202: the split's output folder
  // What job 0x2000 in PDF format reads: 0x80001030, 0x80001070, 0x80001090, 0x800010A0; and
  // its two PDF error values (0x80001630 the driver's status word, 0x80001640 the document's
  // last-error code), each noted only when not 0.
  CqemString m_signInput;
  CqemString m_signShownName;  // 0x80001038: the document's name the kernel's request shows
  DWORD m_dwFileKind = 0;
  DWORD m_dwSignFormat = 0;
  CqemString m_expectedDigest;
  DWORD m_dwPdfStatus = 0;
  DWORD m_dwPdfLastError = 0;
  // Why a PDF step failed, where the code alone does not say it (a prepare or embed that
  // pdfsealer refused); otherwise item 0x80001650 gives the code's text.
  std::string m_pdfErrorText;

  // The XML job's inputs (items 0x80001030, 0x80000510, 0x80000520) and result (0x80000500).
  VARIANT m_xmlInput{};
  VARIANT m_xmlData{};
  VARIANT m_xmlSelection{};
  VARIANT m_xmlResult{};

  CqemLanguageDlls m_languages;

  // The selected token (card jobs, second connector), its certificate decoded.
  CqemSelectedToken m_token;
  std::unique_ptr<CqemCertificate> m_selectedCertificate;
  // Job 0x3203's certificate: made by its KAVR_SetJob, deleted by KAVR_CloseJob; m_der holds
  // the text given until KAVR_DoJob decodes it.
  std::unique_ptr<CqemCertificate> m_certificateInfo;
  // Card session: open after 0x2908 verified the PIN; its VARIANT and the one given to a job.
  bool m_bCardSession = false;
  VARIANT m_cardSession{};
  VARIANT m_jobSession{};
  // The local card job: its input (base64 DigestInfo) and the card's answer.
  CqemString m_cardInput;
  CqemString m_cardSignature;
  // Second-connector mode (0x2901 to 0x2902) and what its signing jobs keep: input and output
  // file, signature format, the DigestInfo of 0x800010C0 and its card command, the signature.
  bool m_bSecondMode = false;
  CqemString m_secondInput;
  CqemString m_secondOutput;
  DWORD m_dwSecondFormat = 0;
  CqemString m_secondDigestInfo;
  VARIANT m_secondCommand{};
  VARIANT m_secondSignature{};
  // The PDF jobs on pdfsealer: folders, input file, container; the prepared data file and the
  // base64-to-be DigestInfo of its bytes.
  CqemString m_pdfInputFolder;
  CqemString m_pdfTempFolder;
  CqemString m_pdfOutputFolder;
  CqemString m_pdfInputName;
  CqemString m_pdfContainer;
  CqemString m_pdfTempFile;
  CqemString m_pdfDigestInfo;
  // Options 0x20 and 0x42 as they were before the first 0x2908 (each when it could be read).
  bool m_bSessionOptionsSaved = false;
  bool m_bOpenCardSaved = false;
  bool m_bPinModeSaved = false;
  DWORD m_dwSavedOpenCard = 0;
  DWORD m_dwSavedPinMode = 0;

  bool IsLocal() const noexcept { return (m_dwFlags & 0x40000000u) != 0; }
  void ClearXml() noexcept;
  void ResetDigest() noexcept;
  // Forgets what the mixed jobs kept, except the split flags.
  void ForgetMixedJobValues() noexcept;
  void ForgetPdfErrors() noexcept {
    m_dwPdfStatus = 0;
    m_dwPdfLastError = 0;
    m_pdfErrorText.clear();
  }
};

CqemConnectorState& CqemConnector();

// Runs once (every job call asks): COM on the calling thread, the caller module for the job
// layer, the time-stamp front and the language modules of the installation. The status.
DWORD CqemConnectorInitialize();
// Text `number` of the installation's language modules in the language the kernel shows (option
// 2, read on every call: the user may switch it in the running kernel); `german` when no module
// has the text.
CqemString CqemConnectorText(UINT number, const char* german);
// Reads InstallDir (with trailing '/') and the kernel's file version into the state: 0x21000001,
// or 0 with the version empty.
DWORD CqemReadKernelVersion();
// The installation folder with a trailing '/', read when still unknown; empty without one.
const CqemString& CqemInstallFolder();
// The suite hash id of a name of item 0x80000300 ("SHA256" ...), 0 for an unknown name.
LONG CqemHashIdOfName(const CqemString& name) noexcept;
