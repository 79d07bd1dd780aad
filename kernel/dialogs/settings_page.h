// CqemSettingsPage: a page of the manager's properties sheet that writes options on OK.
//
// Every option is read with its usage flag for the current scope; bit 0 enables the control
// that shows it, and an option whose flag has bit 0 clear is never written. After writing, the
// page asks the options server to save.
#pragma once

#include <QWidget>

#include "platform/os/types.h"

class CqemOptionsClient;

class CqemSettingsPage : public QWidget {
 public:
  CqemSettingsPage(QWidget* parent, CqemOptionsClient* options);
  // Writes the options the user may change and saves them.
  virtual void OnApply() = 0;

 protected:
  CqemOptionsClient& Options() const noexcept { return m_options; }

 private:
  CqemOptionsClient& m_options;
};

// One option as a page holds it: its value, whether it was read, whether it may be changed.
struct CqemPageOption {
  DWORD id = 0;
  bool read = false;
  bool changeable = false;  // usage bit 0
  DWORD number = 0;
  bool boolean = false;
};
