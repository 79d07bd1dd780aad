// A frame-only module for the frame tests: the row named by QEM_FIXTURE_ROW, and a worker that
// answers 0x77, counts its calls and keeps the settings it was given (WorkerCalls, Setting).
#include <string>

#include "modules/cardapp/common/cardapp_frame.h"

namespace {
int g_calls = 0;
std::string g_settings[4];
DWORD Worker(const CqemCardAppContext& context, const VARIANT&, LONG*) {
  ++g_calls;
  for (std::size_t i = 0; i < context.row->settingCount && i < 4; ++i)
    g_settings[i] = context.settings[i];
  return 0x77;
}
}  // namespace

extern "C" QEM_MODULE_EXPORT int WorkerCalls() { return g_calls; }
extern "C" QEM_MODULE_EXPORT const char* Setting(int i) { return g_settings[i].c_str(); }

QEM_CARDAPP_EXPORTS(QEM_FIXTURE_ROW, Worker)
