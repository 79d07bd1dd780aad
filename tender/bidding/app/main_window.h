// The main window of tendrix: a plain top-level window; its close ends the event loop.
#pragma once

#include <QMainWindow>

namespace tendrix {

class TX_MainWindow final : public QMainWindow {
 public:
  TX_MainWindow() { setObjectName(QStringLiteral("Tendrix")); }
};

}  // namespace tendrix
