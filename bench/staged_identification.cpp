// The staged identification benches' world and their one identification.
#include "bench/staged_identification.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"

namespace qem::bench {

namespace fs = std::filesystem;

bool IdentifyStagedOnce(IdentificationWorld& world) {
  const DWORD status = IdentifyWith(world, world.modules);
  const auto cards = CqemKernelCardLayer().Cards();
  return status == 0x21000001u && cards.size() == 1 && cards[0]->m_pCardAppModule &&
         cards[0]->m_keys.GetCount() > 0;
}

bool PrepareStagedCard(IdentificationWorld& world, const StagedCard& card) {
  std::error_code ec;
  const fs::path folder =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path base = world.base =
      folder / ("qem-" + std::string(card.tag) + "-bench-" + std::to_string(getpid()));
  fs::create_directories(base / "Documents");
  fs::create_directories(base / "data");
  setenv("XDG_DOCUMENTS_DIR", (base / "Documents").c_str(), 1);
  if (!StartSimulatedCard(world, base, [&] { return card.makeEngine(base); })) return false;

  world.modules = (base / "modules").string() + "/";
  fs::create_directories(world.modules);
  for (const char* name : card.staged)
    fs::copy_file(fs::path(QEM_STAGE) / name, fs::path(world.modules) / name,
                  fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(QEM_CARD_MODULES) / "qemRegCert.so",
                fs::path(world.modules) / "qemRegCert.so", fs::copy_options::overwrite_existing);
  if (card.besideModules) card.besideModules(world.modules);
  static_cast<void>(CqemKernelCardOsModules().LoadCardOsModules(world.modules.c_str()));
  static_cast<void>(CqemKernelCardAppModules().LoadCardAppModules(world.modules.c_str()));
  for (CqemModuleList* list : {&CqemKernelCardOsModules(), &CqemKernelCardAppModules()})
    list->HandOver(CqemHostInterfaceToken(0xF0010001u));
  CqemKernel().m_strCertBasePath.SetText((base / "data").string().append("/").c_str());
  if (!AttachTestToken(world)) return false;

  world.engine->ClearLog();
  if (!IdentifyStagedOnce(world)) return false;
  for (const auto& record : world.engine->Log())
    if (!record.apdu.empty()) world.apdus.push_back(record.apdu);
  return !world.apdus.empty();
}

}  // namespace qem::bench
