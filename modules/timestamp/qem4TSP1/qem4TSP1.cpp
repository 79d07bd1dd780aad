// qem4TSP1: the time-stamp front with the TSA chooser: the user picks the authority (or the saved
// choice stands), its module is bound for the job step and the job forwarded to it.
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "modules/support/frame/module_frame.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsa_resolver.h"
#include "modules/timestamp/common/tsp_front.h"
#include "modules/timestamp/common/tsp_front_job.h"
#include "modules/timestamp/common/tsp_module_state.h"
#include "modules/timestamp/common/tsp_settings.h"
#include "modules/timestamp/qem4TSP1/tsa_chooser.h"
#include "modules/timestamp/qem4TSP1/tsa_chooser_dialog.h"
#include "platform/contract/result_codes.h"

namespace {

class ModuleOptions final : public CqemTsaChooserOptions {
 public:
  explicit ModuleOptions(CqemOptionsClient& client) : m_client(client) {}
  std::string Get(unsigned id) override {
    CqemString text;
    if (!CqemSucceeded(m_client.GetString(id, text))) return {};
    return std::string(text.GetText(), text.GetLength());
  }
  void Set(unsigned id, const std::string& text) override {
    static_cast<void>(m_client.SetString(id, text.c_str()));
  }
  void Save() override { static_cast<void>(m_client.SaveOptions()); }

 private:
  CqemOptionsClient& m_client;
};

// Jobs 0x2011 and 0x2012: the chooser on the calling thread, then the forwarding.
DWORD RunChooserJob(CqemTspFrontJob& job) {
  CqemTspModuleState& state = CqemTspModule();
  const CqemTspSettings settings(state.Folder());
  ModuleOptions options(state.Options());
  CqemTsaChooser chooser(settings, state.Folder(), options);
  chooser.LoadEntries();
  if (chooser.Entries().empty()) return QEM_E_MODULE_INCOMPLETE;
  if (const auto saved = chooser.SavedChoice()) {
    chooser.SetChoice(*saved);
  } else if (!CqemRunTsaChooserDialog(chooser, &state.Languages())) {
    return QEM_E_CANCELLED;
  }
  job.m_url.SetText(chooser.Choice().url.c_str());  // whatever URL the caller gave
  CqemModule module;
  const DWORD bound = BindTspModule(state.Folder(), chooser.Choice().module, module);
  if (!CqemSucceeded(bound) || !module.m_bLoaded) return QEM_E_MODULE_INCOMPLETE;
  const DWORD result = ForwardTspJob(job, module);
  static_cast<void>(module.Unload());
  return result;
}

constexpr CqemTspFrontKind kKind{"qem4TSP1.dll", "TSP1", false, &RunChooserJob};

}  // namespace

QEM_TSP_FRONT_EXPORTS(kKind)
