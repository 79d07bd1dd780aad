// CQemPdfSigner: a signature inside a PDF, made with the PDF signing module pdfsealer (bound
// once and kept): the module's job asks for the creation mode; a visible signature whose place
// is not known waits, with the job open, for the rectangle the user marks; the module prepares
// a copy with the field, the job server signs it, the module embeds the signature and the
// document is opened again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/config/module.h"
#include "core/config/module_job_run.h"
#include "platform/os/types.h"

class CQemTiffDoc;

class CQemPdfSigner final {
 public:
  // Modes of Create.
  static constexpr int kStart = -1;
  static constexpr int kResume = 4;
  static constexpr int kCancel = 0;
  // Answers of Create.
  enum class Outcome { kSigned, kWaitingForRectangle, kCancelled, kFailed };

  // The module is loaded from this file on first use; a failure's message is made of the texts
  // of the viewer's resource library that `text` reads by number.
  CQemPdfSigner(std::string moduleFile, std::function<std::string(unsigned)> text)
      : m_moduleFile(std::move(moduleFile)), m_text(std::move(text)) {}
  ~CQemPdfSigner();
  CQemPdfSigner(const CQemPdfSigner&) = delete;
  CQemPdfSigner& operator=(const CQemPdfSigner&) = delete;

  // The place of a visible signature (page from 1; left, top, width, height in the module's
  // units) into the document's signature settings, which the module is handed when it resumes.
  static void SetRectangle(CQemTiffDoc& document, int page, int left, int top, int width, int height);
  // A cancel and a failure discard what the preparation left (the prepared copy).
  Outcome Create(CQemTiffDoc& document, int mode);
  // The copy the module prepared for the last signature; empty before the first preparation.
  const std::string& PreparedFile() const noexcept { return m_prepared; }
  bool IsJobOpen() const noexcept { return m_job != nullptr; }
  // The message the last failure showed (empty after success or cancel).
  const std::string& LastMessage() const noexcept { return m_message; }

 private:
  Outcome Continue(CQemTiffDoc& document);
  // kFailed with the failure text and the code (the job's word when it ran and failed).
  Outcome Fail(CQemTiffDoc& document, DWORD code);
  Outcome Cancelled(CQemTiffDoc& document);

  std::string m_moduleFile;
  std::function<std::string(unsigned)> m_text;
  std::unique_ptr<CqemModule> m_module;
  std::unique_ptr<CqemModuleJobRun> m_job;
  std::string m_displayPath;
  std::string m_mode;
  std::string m_prepared;
  std::string m_message;
};
