// The PIN-pad prompt window on Qt widgets: the icon-and-text field (7000), the information lines
// (7001) and the echo field (7002) over a CqemPinPadPrompt, with the prompt's timers.
#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "modules/token/pinpad_prompt.h"
#include "platform/os/types.h"

class QLabel;
class CqemEchoField;
class CqemIconTextField;

class CqemPinPadWindow final : public QDialog {
 public:
  // resources: the language module whose icon 101 the icon field shows (null: none).
  CqemPinPadWindow(CqemPinPadPrompt& prompt, HMODULE resources, QWidget* parent = nullptr);
  ~CqemPinPadWindow() override;

  QString InformationText() const;
  QString EchoText() const;
  QString IconText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void KeyTick();
  void DirectTick();
  void Refresh();

  CqemPinPadPrompt& m_prompt;
  QLabel* m_information = nullptr;
  CqemEchoField* m_echo = nullptr;
  CqemIconTextField* m_icon = nullptr;
  QTimer m_keyTimer, m_directTimer, m_moveTimer;
  std::thread m_worker;
  std::atomic<bool> m_workerDone{false};
  bool m_resumed = false, m_moved = false;
};

// Shows the window modally for one PIN entry and returns when it closed. On the GUI thread of
// platform/ui/qt when the process has one; without it the prompt runs without a window (the
// same calls, the same 100 ms ticks), so PIN entry works in processes with no display.
void CqemRunPinPadPrompt(CqemPinPadPrompt& prompt, HMODULE resources);
