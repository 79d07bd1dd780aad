// The text guard: one depth counter per thread.
#include "platform/suite/ctl/text_enabler.h"

namespace {
thread_local int t_depth = 0;
}  // namespace

CqemCtlTextEnabler::CqemCtlTextEnabler() noexcept { ++t_depth; }
CqemCtlTextEnabler::~CqemCtlTextEnabler() { --t_depth; }

bool CqemCtlTextEnabled::Enabled() noexcept { return t_depth > 0; }
