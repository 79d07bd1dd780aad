// The control library's text guard: dialog and control texts change only inside an enabler
// scope of the thread that owns them, so no other process rewrites what a dialog says.
#pragma once

#include "platform/os/export.h"

// While one lives on a thread, text changes of the library's dialogs and controls on that
// thread are enabled; scopes nest. Not copyable: a scope is a place in the code.
class QEM_PLATFORM_API CqemCtlTextEnabler final {
 public:
  CqemCtlTextEnabler() noexcept;
  ~CqemCtlTextEnabler();
  CqemCtlTextEnabler(const CqemCtlTextEnabler&) = delete;
  CqemCtlTextEnabler& operator=(const CqemCtlTextEnabler&) = delete;
};

// The question the text setters ask.
class QEM_PLATFORM_API CqemCtlTextEnabled final {
 public:
  // True inside an enabler scope of the calling thread.
  static bool Enabled() noexcept;
};
