// CqemSuiteOptions: the suite's option store as the registration pass reads and writes it,
// through an options client of the module's folder.
#pragma once

#include <string>

#include "core/config/options_client.h"
#include "modules/validation/qemRegCert/netkey_preparation.h"

class CqemSuiteOptions final : public CqemRegCertOptions {
 public:
  explicit CqemSuiteOptions(const std::string& moduleFolder);
  DWORD GetNumber(DWORD id, DWORD fallback) override;
  void SetNumber(DWORD id, DWORD value) override;
  // Whether the number could be read.
  bool ReadNumber(DWORD id, DWORD& value);
  // The text, empty when it cannot be read.
  std::string GetText(DWORD id);

 private:
  CqemOptionsClient m_client;
};
