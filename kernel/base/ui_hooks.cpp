/*
 * Keeps a pointer to the installed hook table, with an empty table as fallback.
 */
#include "kernel/base/ui_hooks.h"

namespace {
const CqemUiHooks kNone{};
const CqemUiHooks* g_hooks = &kNone;
}  // namespace

void CqemSetUiHooks(const CqemUiHooks* hooks) noexcept { g_hooks = hooks ? hooks : &kNone; }

const CqemUiHooks& CqemGetUiHooks() noexcept { return *g_hooks; }
