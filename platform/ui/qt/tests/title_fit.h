// Whether a shown window is as wide as its title in a title bar's bold face with the bar's icon
// and buttons beside it, so a window manager draws the whole title.
#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include "platform/ui/qt/title_width.h"

inline ::testing::AssertionResult WideAsItsTitle(const QWidget& window) {
  QFont bold = window.font();
  bold.setBold(true);
  const int needed = QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + platform::ui::kTitleBarExtras;
  if (window.width() >= needed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << window.windowTitle().toStdString() << "\" needs " << needed
                                       << " pixels, the window is " << window.width() << " wide";
}
