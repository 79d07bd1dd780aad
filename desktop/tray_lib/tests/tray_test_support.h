// What the tray tests share: a recording window of the window layer, and pumping until a
// condition holds.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/ui_types.h"

// A top-level window of this thread that records every message it gets.
class RecordingWindow final {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  RecordingWindow();
  ~RecordingWindow();
  HWND Handle() const noexcept { return m_hWnd; }
  std::vector<Message> Taken(UINT message) const;
  void Clear() { m_messages.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND m_hWnd = nullptr;
  std::vector<Message> m_messages;
};

// Processes Qt events (and so the platform queue) until done() or the limit in ms; done().
bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000);
