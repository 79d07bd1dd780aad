// The registration pass's options through the options client.
#include "modules/validation/qemRegCert/suite_options.h"

#include "platform/contract/result_codes.h"

namespace {

// Gives the registration pass typed access to the suite's options through one client, which is set
// up with the module's folder and program file. The folder is joined to the file name as it is, so
// it must end with a separator. Reads report failure as false, a fallback or an empty text, while
// a failed write goes unreported.
CqemOptionsPlaces Places(const std::string& folder) {
  CqemOptionsPlaces places;
  places.libraryFolder.SetText(folder.c_str());
  places.programFile.SetText((folder + "qemRegCert.dll").c_str());
  return places;
}

}  // namespace

CqemSuiteOptions::CqemSuiteOptions(const std::string& moduleFolder)
    : m_client(Places(moduleFolder)) {}

bool CqemSuiteOptions::ReadNumber(DWORD id, DWORD& value) {
  return CqemSucceeded(m_client.GetDword(id, value));
}

DWORD CqemSuiteOptions::GetNumber(DWORD id, DWORD fallback) {
  DWORD value = 0;
  return ReadNumber(id, value) ? value : fallback;
}

void CqemSuiteOptions::SetNumber(DWORD id, DWORD value) {
  static_cast<void>(m_client.SetOption(id, value));
}

std::string CqemSuiteOptions::GetText(DWORD id) {
  CqemString text;
  // The null check comes before the string is built, because std::string must not be given a null
  // pointer.
  if (!CqemSucceeded(m_client.GetString(id, text)) || !text.GetText()) return {};
  return std::string(text.GetText(), text.GetLength());
}
