// A one-flag busy display on the stack of the operation it covers: a status text and an
// override cursor of its own. It does not nest and keeps no earlier text: ending it leaves the
// status bar empty.
#pragma once

#include <QString>

namespace gui_util {

class BusyIndicator {
 public:
  BusyIndicator() = default;
  ~BusyIndicator() { end(); }
  BusyIndicator(const BusyIndicator&) = delete;
  BusyIndicator& operator=(const BusyIndicator&) = delete;

  // Ends an indication still active, then shows the text (no time limit) and pushes an
  // override cursor of the Qt cursor shape.
  void begin(const QString& text, int cursorShape);
  // When active: an empty status text, the override cursor restored once. Else nothing.
  void end();
  bool isActive() const { return m_active; }

 private:
  bool m_active = false;
};

}  // namespace gui_util
