// Module families: the folder scan, the ignore list, the stable sort and the two selections.
#include "kernel/cards/module_list.h"

#include <string>

#include "core/base/bytes_variant.h"
#include "core/base/ini_read.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/os/find_file.h"
#include "platform/os/library.h"

namespace {

// The delivery's name of a listed module file ("qem0pcsc.so" -> "qem0pcsc.dll"), the key of
// qem0.ini.
std::string DeliveryName(const std::string& listed) {
  const std::string ours = platform::ModuleFile(".dll");
  if (listed.size() > ours.size() &&
      listed.compare(listed.size() - ours.size(), ours.size(), ours) == 0)
    return listed.substr(0, listed.size() - ours.size()) + ".dll";
  return listed;
}

}  // namespace

CqemModuleEntry::CqemModuleEntry() { VariantInit(&m_descriptor); }
CqemModuleEntry::~CqemModuleEntry() { VariantClear(&m_descriptor); }

DWORD CqemModuleList::LoadTokenModules(const char* folder) {
  return Load(folder, "qem0*.dll", true);
}
DWORD CqemModuleList::LoadCardOsModules(const char* folder) {
  return Load(folder, "qem1*.dll", false);
}
DWORD CqemModuleList::LoadCardAppModules(const char* folder) {
  return Load(folder, "qem2*.dll", false);
}

DWORD CqemModuleList::Load(const char* folder, const char* pattern, bool token) {
  CqemLog& log = CqemKernelLog();
  if (token) log.WriteLine("loading SCT-modules...");
  const std::string base = folder ? folder : "";
  const std::string settings = base + "qem0.ini";
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((base + platform::ModuleFile(pattern)).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (token) {
        CqemString value;
        static_cast<void>(
            CqemReadIniString(settings.c_str(), "Modules", DeliveryName(name).c_str(), value, ""));
        if (value.IsEqualText("ignore") > 0) continue;
      }
      std::unique_ptr<CqemModuleEntry> entry;
      if (token)
        entry = std::make_unique<CqemTokenModuleEntry>();
      else
        entry = std::make_unique<CqemCardModuleEntry>();
      entry->m_strFileName.SetText(name.c_str());
      if (!CqemSucceeded(entry->m_module.Load((base + name).c_str()))) continue;
      if (entry->m_module.m_info.dwFlags & kQemModuleDropFlag) {
        entry->m_lFlags = -1;
      } else {
        entry->m_lFlags = static_cast<LONG>(entry->m_module.m_info.dwFlags);
        entry->m_dwOrder = entry->m_module.m_info.dwOrder;
        if (entry->m_module.m_bLoaded) {
          LONG result = 0;
          static_cast<void>(
              entry->m_module.GetData(0, platform::NumberVariant(QEMJOB_NP_MODULE_INFO), 0, &entry->m_descriptor,
                                      m_family == Family::CardApp ? nullptr : &result));
        }
      }
      if (entry->m_lFlags == -1) continue;  // the binder's destructor finalises it
      if (token) log.WriteLine(name.c_str());
      m_entries.push_back(std::move(entry));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // Neighbour exchanges only on a strictly greater key: equal keys keep the listing order.
  for (bool exchanged = true; exchanged && m_entries.size() > 1;) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
      if (m_entries[i]->m_dwOrder > m_entries[i + 1]->m_dwOrder) {
        std::swap(m_entries[i], m_entries[i + 1]);
        exchanged = true;
      }
    }
  }
  return QEM_S_OK;
}

void CqemModuleList::HandOver(DWORD hostInterface) {
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    CqemModule& module = (*it)->m_module;
    if (!module.m_bLoaded) continue;
    LONG result = 0;
    static_cast<void>(module.SetData(0, platform::NumberVariant(QEMJOB_NP_HOST_INTERFACE), platform::NumberVariant(hostInterface), 0, &result));
  }
}

DWORD CqemModuleList::FindCardOsModule(const CqemTokenEntry* token, const CqemString& atr,
                                       CqemCardModuleEntry** out) {
  *out = nullptr;
  DWORD answer = 0;
  for (const auto& entry : m_entries) {
    CqemModule& module = entry->m_module;
    answer = QEM_E_NOT_SUPPORTED;
    if (token && module.m_bLoaded)
      answer = module.SetData(0, platform::NumberVariant(QEMJOB_NP_TOKEN_HANDLE), platform::NumberVariant(token->Token()), 0, nullptr);
    if (answer == QEM_E_NOT_SUPPORTED) {
      VARIANT bytes;
      answer = CqemBytesToVariant(&bytes, atr);
      if (CqemSucceeded(answer)) {
        answer = module.m_bLoaded ? module.SetData(0, platform::NumberVariant(QEMJOB_NP_SC_ATR), bytes, 0, nullptr)
                                  : QEM_E_NOT_SUPPORTED;
        VariantClear(&bytes);
      } else {
        continue;
      }
    }
    if (CqemSucceeded(answer)) {
      *out = static_cast<CqemCardModuleEntry*>(entry.get());
      break;
    }
  }
  return answer;
}

DWORD CqemModuleList::FindCardAppModule(CqemCardEntry& card) {
  card.m_pCardAppModule = nullptr;
  DWORD answer = 0;
  for (int pass = 0; pass < 2 && !card.m_pCardAppModule; ++pass) {
    for (const auto& entry : m_entries) {
      if (((entry->m_dwOrder & kQemOrderSecondPass) != 0) != (pass == 1)) continue;
      CqemModule& module = entry->m_module;
      LONG result = 0;
      answer = module.m_bLoaded ? module.SetData(0, platform::NumberVariant(QEMJOB_NP_CARD_REGISTERCERTS),
                                                 platform::NumberVariant(card.Token()), 0, &result)
                                : QEM_E_NOT_SUPPORTED;
      if (CqemSucceeded(answer)) {
        card.m_pCardAppModule = static_cast<CqemCardModuleEntry*>(entry.get());
        break;
      }
    }
  }
  return answer;
}

void CqemModuleList::DeleteAll() noexcept {
  while (!m_entries.empty()) m_entries.pop_back();
}
