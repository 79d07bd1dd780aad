// CqemVReportApp: the report module's one application object and its module-wide state.
//
// Created on the first use after the module is loaded (a function-local static) and destroyed
// when it is unloaded. It holds the initialised and busy flags, the live job records (in the
// process's handle table: only their tokens cross), the language modules, the options client,
// the report data object shared by every job, and the report location text.
#pragma once

#include <atomic>
#include <memory>

#include "core/base/byte_string.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "platform/os/types.h"
#include "report/name_number_table.h"
#include "report/pdf_report_writer.h"
#include "report/report_data.h"
#include "report/report_parts.h"

class CqemDataFiles;
class CqemLanguageTexts;

class CqemVReportApp final {
 public:
  static CqemVReportApp& Instance();

  // Start-up: the language modules of the module's folder, option 2 selecting one of them, the
  // data files of the folder (OID names). 0x21000001 whatever of it is found.
  DWORD Initialize();
  void Finalize() noexcept { m_bInitialized = false; }
  bool IsInitialized() const noexcept { return m_bInitialized; }
  // Claims the busy flag: false when another DoJob holds it.
  bool EnterBusy() noexcept { return !m_bBusy.exchange(true); }
  void LeaveBusy() noexcept { m_bBusy = false; }

  // The report location text (GetData 0x80008282).
  void SetLastReportPath(const CqemString& path) { m_lastReportPath = path; }
  const CqemString& GetLastReportPath() const noexcept { return m_lastReportPath; }
  // Whether the file or folder exists.
  static bool FileExists(const char* path) noexcept;

  // The module's own folder, with its separator.
  CqemString GetModuleFolder() const;

  CqemLanguageDlls& Texts() noexcept { return m_texts; }
  CqemOptionsClient& Options() noexcept { return *m_options; }
  // Tests: an options client of their own places (null restores the installation's).
  void SetOptions(std::unique_ptr<CqemOptionsClient> options);
  CqemReportData& Data() noexcept { return m_data; }

  // The PDF report: begun for its output path (which empties the report location text), built
  // from the protocol XML (its end mark may follow), written to the path (false: no file).
  void BeginPdfReport(const CqemString& path);
  void BuildPdfReport(const CqemString& protocolXml);
  bool WritePdfReport(const CqemString& path);
  const CqemPdfReportWriter& PdfWriter() const noexcept { return m_pdf; }
  const CqemReportParts& Parts() const noexcept { return m_parts; }
  CqemNameNumberTable& Names() noexcept { return m_names; }

 private:
  CqemVReportApp();
  ~CqemVReportApp();

  std::atomic<bool> m_bInitialized{false};
  std::atomic<bool> m_bBusy{false};
  CqemLanguageDlls m_texts;
  std::unique_ptr<CqemOptionsClient> m_options;
  CqemReportData m_data;
  CqemNameNumberTable m_names;
  CqemString m_lastReportPath;
  CqemReportParts m_parts;
  CqemPdfReportWriter m_pdf;
  std::unique_ptr<CqemDataFiles> m_dataFiles;
  std::unique_ptr<CqemLanguageTexts> m_coreTexts;
};
