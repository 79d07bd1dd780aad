// The main window of tendrix: a plain top-level window; its close ends the event loop once the
// close question let it go.
#pragma once

#include <QCloseEvent>
#include <QMainWindow>

#include <functional>
#include <utility>

namespace tendrix {

class TX_MainWindow final : public QMainWindow {
 public:
  TX_MainWindow() { setObjectName(QStringLiteral("Tendrix")); }
  // Asked on every close (the close button, Alt+F4, "Beenden" and Ctrl+Q through the
  // application's quit) while the window still stands where it is; false keeps it open as it is.
  void setCloseQuestion(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // A second close while the question is up is the same close.
    if (m_asking || (m_mayClose && !ask())) {
      event->ignore();
      return;
    }
    QMainWindow::closeEvent(event);
  }

 private:
  bool ask() {
    m_asking = true;
    const bool go = m_mayClose();
    m_asking = false;
    return go;
  }

  std::function<bool()> m_mayClose;
  bool m_asking = false;
};

}  // namespace tendrix
