// CqemTraySink: what a notification icon calls for a mouse notification it was registered for.
#pragma once

#include "platform/ui/ui_types.h"

class CqemTraySink {
 public:
  virtual ~CqemTraySink() = default;
  // wParam: the icon id; lParam: the mouse message (WM_LBUTTONDOWN, WM_RBUTTONDOWN).
  virtual void OnNotify(WPARAM wParam, LPARAM lParam) = 0;
};
