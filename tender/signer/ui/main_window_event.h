// The event a worker posts to the main window to have an action run on the GUI thread.
#pragma once

#include <functional>
#include <utility>

#include <QEvent>

// Type 1101: the main window runs the event's action (run()) when it receives it.
class MainWindowEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1101);
  MainWindowEvent() : QEvent(kType) {}
  virtual void run() = 0;
};

// A MainWindowEvent that carries a function.
class FunctionEvent final : public MainWindowEvent {
 public:
  explicit FunctionEvent(std::function<void()> action) : m_action(std::move(action)) {}
  void run() override {
    if (m_action) m_action();
  }

 private:
  std::function<void()> m_action;
};
