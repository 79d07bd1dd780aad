// A tab bar that draws the current tab's label bold.
#pragma once

#include <QTabBar>
#include <QTabWidget>

class BoldTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit BoldTabBar(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize tabSizeHint(int index) const override;
};

// A tab widget with a BoldTabBar (QTabWidget sets its bar only for subclasses).
class BoldTabWidget : public QTabWidget {
 public:
  explicit BoldTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new BoldTabBar(this)); }
};
