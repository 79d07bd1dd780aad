// The current Qt platform's window features, by its name.
#include "platform/ui/qt/platform_features.h"

#include <QGuiApplication>
#include <QWidget>

namespace platform::ui {

// Judges what windows can do by Qt's platform name; both queries test qGuiApp first and answer
// false without a QGuiApplication, and RaiseWindow asks the first only for top-level widgets.
bool PlatformRaisesWindows() noexcept {
  if (!qGuiApp) return false;
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

bool PlatformCanHaveTray() noexcept {
  return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

void RaiseWindow(QWidget& widget) {
  if (!widget.isWindow() || PlatformRaisesWindows()) widget.raise();
}

}  // namespace platform::ui
