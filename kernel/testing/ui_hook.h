// One hook of the kernel's UI table set by a test: the program's own table is installed (a copy
// of the table installed before) and the hook set in it; it stays installed until a test
// installs another table.
#pragma once

#include <utility>

#include "kernel/base/ui_hooks.h"

namespace qem::test {

inline CqemUiHooks& TestUiHooks() {
  static CqemUiHooks hooks;
  return hooks;
}

template <class Hook, class Value>
void SetUiHook(Hook CqemUiHooks::*hook, Value&& value) {
  CqemUiHooks& own = TestUiHooks();
  if (&CqemGetUiHooks() != &own) {
    own = CqemGetUiHooks();
    CqemSetUiHooks(&own);
  }
  own.*hook = std::forward<Value>(value);
}

}  // namespace qem::test
