// The starter's accelerator table (109) and its translation in the message loop.
#pragma once

#include "desktop/starter/starter_texts.h"
#include "platform/ui/ui_types.h"

namespace qem::starter {

// An Alt key of the table: its character, as WM_SYSCHAR carries it, and the command it gives.
struct CqemAccelerator {
  char key;
  unsigned command;
};

// Alt+"?" and Alt+"/" both open the About box.
inline constexpr CqemAccelerator kAccelerators[] = {{'?', kCommandAbout}, {'/', kCommandAbout}};

// When the message is an Alt key of the table for a window, sends that window the key's
// WM_COMMAND (marked as coming from an accelerator) and returns true; the message is then not
// dispatched.
bool TranslateStarterAccelerator(const MSG& message);

}  // namespace qem::starter
