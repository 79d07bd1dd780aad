// The card benches' reader as the kernel sees it: the kernel fixtures' token module qem0test.so
// with its reader job opened on the simulated card's reader, and a token entry for that job.
#pragma once

#include <memory>
#include <string>

#include "core/config/module.h"
#include "kernel/cards/token_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace qem::bench {

// Loads qem0test.so (QEM_KERNEL_FIXTURES) into module and opens its reader job on reader; the
// entry is a PC/SC reader's (token kind 8, OS class 500), not yet in the kernel's list. Null when
// the module does not load.
inline std::shared_ptr<CqemTokenEntry> OpenTestTokenReader(CqemModule& module, const std::string& reader) {
  if (static_cast<LONG>(module.Load((std::string(QEM_KERNEL_FIXTURES) + "/qem0test.so").c_str())) <= 0)
    return nullptr;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  const std::u16string wide(reader.begin(), reader.end());
  name.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  LONG job = 0, result = 0;
  module.SetJob(name, 0, &job, &result);
  VariantClear(&name);
  auto entry = std::make_shared<CqemTokenEntry>();
  entry->m_pTokenModule = &module;
  entry->m_lReaderJob = job;
  entry->m_strReaderName.SetText(reader.c_str());
  entry->m_lTokenKind = 8;
  entry->m_dwOsClass = 500;
  return entry;
}

}  // namespace qem::bench
