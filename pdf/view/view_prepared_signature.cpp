// CPDFViewDoc: the settings of a new signature and the files its preparation left.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "pdf/view/view_document.h"

void CPDFViewDoc::SetSignatureVariable(const std::string& name, const std::string& value) {
  if (name.empty() || value.empty()) return;
  if (!m_signatureSettings) {
    // Read afresh for every new signature: a discarded one leaves nothing behind.
    GetSignTemplate();
    CqemSignTemplate* settings = SignTemplate();
    if (!settings) return;
    settings->Reset();
    if (!settings->Load((LibraryFolder() + "qemSignature.cfg").c_str())) settings->Clear();
    m_signatureSettings = true;
  }
  CqemSignTemplate& settings = *SignTemplate();
  const int number = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  if (name == "PAGE") {
    static_cast<void>(settings.SetPage(number));
  } else if (name == "TOP") {
    static_cast<void>(settings.SetTop(number));
  } else if (name == "LEFT") {
    static_cast<void>(settings.SetLeft(number));
  } else if (name == "WIDTH") {
    static_cast<void>(settings.SetWidth(number));
  } else if (name == "HEIGHT") {
    static_cast<void>(settings.SetHeight(number));
  } else if (name == "VISIBLE") {
    static_cast<void>(settings.SetVisible(true));
  } else if (name == "INVISIBLE") {
    static_cast<void>(settings.SetVisible(false));
  }
}

void CPDFViewDoc::ListPreparedFile(const std::string& path) {
  if (!path.empty()) m_preparedFiles.push_back(path);
}

bool CPDFViewDoc::DiscardPreparedSignature() {
  bool gone = true;
  for (const std::string& path : m_preparedFiles) {
    std::error_code error;
    std::filesystem::remove(path, error);
    gone = gone && !std::filesystem::exists(path, error);
  }
  m_preparedFiles.clear();
  m_signatureSettings = false;
  return gone;
}
